#pragma once
// Where the crash log goes. Beside the executable, under its name with the
// extension ".elf" (CrashLog::PathForExecutable); where that folder cannot
// be written (an installed program in /usr/bin or in Program Files, a
// read-only share), in the user's own place under the same name and rules:
// Linux $XDG_STATE_HOME/quorvel/ (~/.local/state/quorvel/ when that is not
// set or not absolute), Windows %LOCALAPPDATA%\Quorvel\. The folder there
// is made when it is first needed (Linux: mode 0700).
//
// Chosen anew for every report, so a folder that becomes writable (or stops
// being so) is followed. Per system: logplace_posix.cpp, logplace_win.cpp.

#include <string>
#include <string_view>

namespace quorvel::crash {

struct LogPlace final {
  std::string path;  // where the report goes; empty when there is no place
  // Why it is not beside the executable; empty when it is.
  std::string note;
};

// The place for the log that belongs beside the executable at
// `beside_executable`; makes the user's folder when it is taken.
LogPlace ChooseLogPlace(const std::string& beside_executable);

// Why the log at `path` could not be written, as a report says it: "it
// holds something that is not a crash log of this program (left as it
// is)", "its folder cannot be written", or the system's words.
std::string WhyNotWritten(const std::string& path);

namespace platform {
// Whether new files can be made in the folder of `path` (the rewrite makes
// "<log>.tmp" there) by this process.
bool FolderWritable(const std::string& path);
// The user's own folder for the log (made when `make` and missing), ending
// in a separator; empty when the system names none.
std::string UserLogFolder(bool make);
// The system's words for the last failed call.
std::string LastFailure();
}  // namespace platform

}  // namespace quorvel::crash
