// The program's entry: the crash reporter first, before anything else
// exists, then start-up, the message loop and shutdown; the reporter goes
// last, after the last window is gone.
#include "crash/crashreporter.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  quorvel::crash::CrashReporter::Install(argc, argv);
  const int exit_code = quorvel::app::RunProgram(argc, argv);
  quorvel::crash::CrashReporter::Remove();
  return exit_code;
}
