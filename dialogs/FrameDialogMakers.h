#pragma once

// Installs the makers of the main frame's dialogs and windows (the about box, the hand-held probe
// prompt, the scanner search, the driver-parameters window, the STOP window) and of the export
// command's file dialog. Called once at start-up on the user-interface thread.

namespace orv {

void InstallFrameDialogMakers();

} // namespace orv
