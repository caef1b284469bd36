#pragma once
// The signals that ask a program to end (SIGTERM at logout or from kill,
// SIGHUP when its terminal goes, SIGINT from Ctrl+C) end it as File > Exit
// does: the main window closes, the loop ends, the windows are destroyed
// with the port closed (its exclusive hold and lock file given back) and the
// exit code is 0. The handler only wakes the message loop. Installed once
// the application exists; nothing on Windows, whose windows get their own
// close messages.

namespace quorvel::app {

void EndOnSignals();

}  // namespace quorvel::app
