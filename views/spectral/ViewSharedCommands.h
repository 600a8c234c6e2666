#pragma once

// The commands every result view's menu carries out alike: Run Once and Run Continuously through the
// project tree, Stop Scan of the view's project, Copy Scan Data of the shown scan into the project's
// copy slot, and the node's settings.
//
// User-interface thread only.

#include "app/panes/CViewContextMenu.h"

#include <cstdint>
#include <functional>

namespace orv {

class CViewTreeWidget;
class QNodeMediator;

// Carries out `command` when it is one of them; false when it is none. `shownScanId` is asked only
// for the copy.
bool RunSharedViewCommand(const CViewContextMenu::ViewMenu& ids, uint32_t command, QNodeMediator& mediator,
                          CViewTreeWidget* tree, const std::function<int32_t()>& shownScanId);

} // namespace orv
