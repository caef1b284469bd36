/*
 * Picks the path of the crash log and, after a failed write, finds the words for the reason. The
 * place beside the executable comes first, the user's folder second, and a note travels with the
 * path whenever the first was refused. The failure check repeats the opening steps and stops at
 * the first obstacle.
 */
#include "crash/log/logplace.h"

#include <memory>

#include "crash/log/crashlog.h"
#include "crash/log/fileio.h"

namespace quorvel::crash {

LogPlace ChooseLogPlace(const std::string& beside_executable) {
  LogPlace place;
  if (beside_executable.empty() || platform::FolderWritable(beside_executable)) {
    place.path = beside_executable;
    return place;
  }
  const std::string folder = platform::UserLogFolder(/*make=*/true);
  if (folder.empty()) {
    place.note = "the folder of the program cannot be written, and this user has no folder of its own";
    return place;
  }
  // The user's folder ends in a separator, so only the bare name is added: from
  // "/usr/bin/tool.elf" NameStart gives 9 and "tool.elf" is kept.
  place.path = folder + beside_executable.substr(NameStart(beside_executable));
  place.note = "the folder of the program cannot be written";
  return place;
}

std::string WhyNotWritten(const std::string& path) {
  if (path.empty()) return "there is no place for it";
  LogFolder folder(path);
  if (!folder.Valid()) return "its folder cannot be opened: " + platform::LastFailure();
  ExistingLog existing;
  const FileDescriptor log(folder.OpenLog(existing));
  if (existing.kind == ExistingLog::Kind::kOther) {
    return "its path holds something that is not a crash log of this program (left as it is)";
  }
  if (existing.kind == ExistingLog::Kind::kRegular && existing.size > 0 && log.Valid()) {
    // Reads at most the last kMaxTail bytes, which is also the buffer's size.
    const std::uint64_t from = existing.size > LogFormat::kMaxTail ? existing.size - LogFormat::kMaxTail : 0;
    const auto tail = std::make_unique_for_overwrite<char[]>(LogFormat::kMaxTail);
    const std::size_t read = ReadAt(log.Get(), tail.get(), static_cast<std::size_t>(existing.size - from), from);
    const std::string_view text(tail.get(), read);
    // KeptStart at the very end means no report was found in the tail.
    if (LogFormat::KeptStart(text, 1) == text.size()) {
      return "the file there holds no crash report of this program (left as it is)";
    }
  }
  if (!platform::FolderWritable(path)) return "its folder cannot be written";
  return "it could not be written";
}

}  // namespace quorvel::crash
