#pragma once
// The crash log: a plain 8-bit text file next to the executable that holds
// the reports of this and earlier runs, oldest first.
//
// Format. Every report begins with the separator line kSeparator; nothing
// else in the file is a report. FormatEntry escapes report lines so that no
// line of a report can equal the separator (a line beginning with '#' gets
// one space in front), which lets the reader count and drop reports by that
// line alone.
//
// Storage and pruning are kept apart: LogFormat knows the format and the
// pruning rule (keep the newest kKeepBeforeAppend reports, so that with the
// new one at most kMaxReports are held); CrashLog does the locked, atomic
// rewrite. The reading and pruning functions allocate nothing, so the fatal
// signal path uses them too.
//
// The writer never loses a report of another process and never leaves a
// half-written log: under the writers' lock (fileio.h) it reads
// at most the last kMaxTail bytes of the log, writes the kept reports and the
// new one to a fixed temporary name in the same folder, syncs it, renames it
// over the log and syncs the folder (Windows: renames it to "<log>.new" and
// copies that into the locked log in place, see fileio_win.cpp). A writer
// killed midway leaves the old log untouched and a stale temporary file that
// the next writer truncates (Windows: or a whole "<log>.new" it copies in).
// The new log keeps the old one's mode. A log that cannot be written is
// reported as false and nothing else happens; a huge log, or one with
// foreign text before its reports, is read from its first separator within
// the tail, and what precedes it is dropped. Separator lines may end in CR
// LF (a log saved by a Windows editor). What is not ours is never
// overwritten: a path that holds a link, a FIFO, anything but a regular
// file, or a non-empty file with no report of ours in its tail, is left
// alone and the report reported as not written.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::crash {

struct LogFormat final {
  static constexpr std::string_view kSeparator = "##### Quorvel crash report #####";
  static constexpr std::size_t kMaxReports = 32;
  static constexpr std::size_t kKeepBeforeAppend = kMaxReports - 1;
  // The most of an existing log that is read: older bytes are dropped.
  static constexpr std::size_t kMaxTail = 4u << 20;

  // The separator line, the report's lines (escaped where they could be
  // taken for a separator) and a final newline.
  static std::string FormatEntry(std::string_view report);

  // Offset of the start of the oldest of the newest `keep` reports in `log`
  // (a separator at the start of a line), or log.size() when `log` holds no
  // report or keep is 0. Allocation-free; keep is capped at kMaxReports.
  static std::size_t KeptStart(std::string_view log, std::size_t keep) noexcept;

  // The reports of `log`, each from its separator line to the next one.
  // The views point into `log`, so a temporary string is refused: its
  // buffer would be gone before the views are read.
  static std::vector<std::string_view> Reports(std::string_view log);
  static std::vector<std::string_view> Reports(std::string&& log) = delete;
  static std::vector<std::string_view> Reports(const std::string&& log) = delete;
};

class LogFolder;

class CrashLog final {
public:
  // The log's path for an executable: its extension (the part of the file
  // name from the last dot, a leading dot not counting) replaced by ".elf",
  // or ".elf" appended where the name has none or has ".elf" already (in
  // any case): the log is never the executable itself.
  static std::string PathForExecutable(std::string_view executable);

  explicit CrashLog(std::string path);

  const std::string& Path() const { return path_; }
  // The temporary file beside the log, there only while a writer works (or
  // after one was killed midway, until the next one).
  std::string TempPath() const { return path_ + ".tmp"; }

  // What became of a report handed to Add.
  enum class Outcome {
    kWritten,
    kNotOurs,   // the path holds what is not a log of ours: left as it is
    kLockBusy,  // another writer held the lock longer than kLockWait
    kFailed,    // the folder or a file could not be written
  };
  // How long Add waits for another writer's lock: a writer holds it for
  // milliseconds; one that holds it longer is stuck, and the report (shown
  // on the GUI thread) must not wait for it.
  static constexpr unsigned kLockWaitMilliseconds = 1000;

  // Adds one report (plain text, without separator); changes nothing when
  // it is not kWritten.
  Outcome Add(std::string_view report) const;
  bool Append(std::string_view report) const { return Add(report) == Outcome::kWritten; }

  // The writer itself, for Append and for the fatal signal path: adds
  // `entry` (already in FormatEntry's layout) to the log of `folder`,
  // reading the old log's tail into `buffer` (kMaxTail bytes). Allocates
  // nothing and, on POSIX, makes only async-signal-safe calls.
  // lock_tries 0 waits for the lock; otherwise it is tried that many times,
  // kLockPause apart, and when it cannot be had or the rewrite fails, the
  // entry is added at the log's end rather than lost.
  static constexpr unsigned kLockPauseMilliseconds = 10;
  static bool AppendEntry(LogFolder& folder, std::string_view entry, char* buffer, int lock_tries) noexcept;
  // The same with the outcome, and without the fallback at the log's end.
  static Outcome RewriteEntry(LogFolder& folder, std::string_view entry, char* buffer, int lock_tries) noexcept;

private:
  std::string path_;
};

}  // namespace quorvel::crash
