/*
 * Turns end signals into close requests, listening before any handler can post one.
 */
#include "app/endsignals.h"

#include <signal.h>

#include <initializer_list>

#include "forms/closerequest.h"

namespace quorvel::app {
namespace {

void OnEndSignal(int /*signal*/) { forms::PostCloseRequest(); }

}  // namespace

void EndOnSignals() {
  forms::ListenForCloseRequests();
  struct sigaction action {};
  action.sa_handler = &OnEndSignal;
  sigemptyset(&action.sa_mask);
  // System calls that can be restarted resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
}

}  // namespace quorvel::app
