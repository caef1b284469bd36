#pragma once
// A request from outside the message loop to end the program as closing the
// main form does (File > Exit, the close box): a signal handler's, say, at
// logout. PostCloseRequest is async-signal-safe and only wakes the loop; the
// loop takes the request as its next message and closes the main form, or,
// before there is one, notes a quit request (TApplication::Terminate). Like
// any quit request it takes effect once the handler that is running has
// returned (a pacing wait, a modal showing).
//
// ListenForCloseRequests runs on the GUI thread once the application exists
// and before the first PostCloseRequest that is to be heard; again for a
// later application. Port: the Qt port (POSIX).

namespace quorvel::forms {

void ListenForCloseRequests();
void PostCloseRequest() noexcept;

}  // namespace quorvel::forms
