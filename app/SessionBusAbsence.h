#pragma once

// Where the environment names no session bus (no DBUS_SESSION_BUS_ADDRESS: a bare X server, VNC, a
// remote or service session), the program has no bus to talk to: the screen-saver inhibit asks none.
// D-Bus itself would look for one by starting dbus-launch and waiting for it, and the toolkit's
// accessibility bridge asks for the session bus on the first text a tool button shows, so that the
// main window's construction would wait for a helper program on every start. This holds the toolkit
// to the program's rule.

namespace orv {

// The address that stands for "no bus": a transport D-Bus does not know, refused without a connection
// attempt or a helper program.
inline constexpr const char* kRefusedSessionBusAddress = "disabled:";

// Once the application object exists and before any window is made, with no other thread reading
// the environment. Where the environment names no session bus, asks for the session bus once under
// the refused address (the toolkit keeps that answer for every later user) and gives the environment
// back as it was, so that programs started later (the word processor, the help viewer) find the
// session as the user left it. Does nothing where a bus is named.
void SettleAbsentSessionBus();

} // namespace orv
