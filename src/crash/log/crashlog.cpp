#include "crash/log/crashlog.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>

#include "crash/log/fileio.h"

namespace quorvel::crash {
namespace {

constexpr std::string_view kLogExtension = ".elf";

// A separator line, also as an editor that ends lines with CR LF saved it.
bool IsSeparatorLine(std::string_view line) noexcept {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line == LogFormat::kSeparator;
}

// What the log's path holds, with the newest kMaxTail bytes of a regular
// log read into `buffer` and cut at a line start.
struct Tail {
  ExistingLog existing;
  std::size_t size = 0;
  // A file that holds no report of ours is somebody else's: not a log to
  // rewrite or add to. An empty file is a log without reports.
  bool Ours(std::string_view text) const noexcept {
    if (existing.kind == ExistingLog::Kind::kMissing) return true;
    if (existing.kind == ExistingLog::Kind::kOther) return false;
    return existing.size == 0 || LogFormat::KeptStart(text, 1) < text.size();
  }
};

Tail ReadTail(LogFolder& folder, char* buffer) noexcept {
  Tail tail;
  const FileDescriptor log(folder.OpenLog(tail.existing));
  if (!log.Valid()) return tail;
  const std::uint64_t size = tail.existing.size;
  const std::uint64_t from = size > LogFormat::kMaxTail ? size - LogFormat::kMaxTail : 0;
  tail.size = ReadAt(log.Get(), buffer, static_cast<std::size_t>(size - from), from);
  // Cut inside a line: the rest of that line is no separator.
  if (from > 0) {
    const std::string_view read(buffer, tail.size);
    const std::size_t newline = read.find('\n');
    const std::size_t skip = newline == std::string_view::npos ? tail.size : newline + 1;
    std::memmove(buffer, buffer + skip, tail.size - skip);
    tail.size -= skip;
  }
  return tail;
}

// The fatal path's last resort: the entry at the log's end, where the log
// is ours.
bool AppendAtEnd(LogFolder& folder, std::string_view entry, char* buffer) noexcept {
  const Tail tail = ReadTail(folder, buffer);
  if (!tail.Ours(std::string_view(buffer, tail.size))) return false;
  const FileDescriptor log(folder.OpenLogForAppend());
  return log.Valid() && WriteAll(log.Get(), entry.data(), entry.size());
}

enum class Rewrite { kDone, kNotOurs, kFailed };

// The rewrite under the writers' lock, which the caller holds: the newest
// reports of the old log and the entry written to the temporary file, which
// then replaces the log. A path that holds what is not ours is left as it
// is, and the report is not logged. A failed rewrite leaves no temporary file.
Rewrite RewriteWithEntry(LogFolder& folder, std::string_view entry, char* buffer) noexcept {
  const Tail old = ReadTail(folder, buffer);
  const std::string_view tail(buffer, old.size);
  if (!old.Ours(tail)) return Rewrite::kNotOurs;
  const std::string_view kept = tail.substr(LogFormat::KeptStart(tail, LogFormat::kKeepBeforeAppend));

  bool written = false;
  {
    // Under the lock the temporary name is ours: whatever is there (a stale
    // file of a writer that was killed, or a link) goes first. The old
    // log's mode goes over to the new one.
    const FileDescriptor temp(folder.CreateTemp(old.existing.mode));
    if (temp.Valid()) {
      written = WriteAll(temp.Get(), kept.data(), kept.size());
      // A last report cut short before its newline: the new one starts a line.
      if (written && !kept.empty() && kept.back() != '\n') written = WriteAll(temp.Get(), "\n", 1);
      written = written && WriteAll(temp.Get(), entry.data(), entry.size()) && SyncFile(temp.Get());
    }
  }
  if (written && folder.ReplaceLogWithTemp()) return Rewrite::kDone;
  folder.RemoveTemp();
  return Rewrite::kFailed;
}

}  // namespace

std::string LogFormat::FormatEntry(std::string_view report) {
  std::string entry;
  entry.reserve(kSeparator.size() + report.size() + 64);
  entry.append(kSeparator);
  entry.push_back('\n');
  while (!report.empty()) {
    const std::size_t end = report.find('\n');
    std::string_view line = report.substr(0, end);
    if (!line.empty() && line.front() == '#') entry.push_back(' ');
    for (const char c : line) entry.push_back(c == '\0' ? '?' : c);
    entry.push_back('\n');
    if (end == std::string_view::npos) break;
    report.remove_prefix(end + 1);
  }
  return entry;
}

std::size_t LogFormat::KeptStart(std::string_view log, std::size_t keep) noexcept {
  keep = std::min(keep, kMaxReports);
  if (keep == 0) return log.size();
  // The starts of the newest `keep` separators seen so far, as a ring.
  std::size_t ring[kMaxReports] = {};
  std::size_t seen = 0;
  std::size_t pos = 0;
  while (pos < log.size()) {
    std::size_t end = log.find('\n', pos);
    if (end == std::string_view::npos) end = log.size();
    if (IsSeparatorLine(log.substr(pos, end - pos))) {
      ring[seen % keep] = pos;
      ++seen;
    }
    pos = end + 1;
  }
  if (seen == 0) return log.size();
  if (seen < keep) return ring[0];
  return ring[seen % keep];
}

std::vector<std::string_view> LogFormat::Reports(std::string_view log) {
  std::vector<std::string_view> reports;
  // Walk forward: each separator line opens a report.
  std::size_t start = std::string_view::npos;
  std::size_t pos = 0;
  while (pos < log.size()) {
    std::size_t end = log.find('\n', pos);
    if (end == std::string_view::npos) end = log.size();
    if (IsSeparatorLine(log.substr(pos, end - pos))) {
      if (start != std::string_view::npos) reports.push_back(log.substr(start, pos - start));
      start = pos;
    }
    pos = end + 1;
  }
  if (start != std::string_view::npos) reports.push_back(log.substr(start));
  return reports;
}

std::string CrashLog::PathForExecutable(std::string_view executable) {
  const std::size_t name_start = NameStart(executable);
  const std::size_t dot = executable.rfind('.');
  std::string path(executable);
  if (dot != std::string_view::npos && dot > name_start) {
    // An executable named *.elf would be overwritten by its own log: the
    // log's extension is added to its name instead. In any case, as
    // Windows names ignore it.
    const std::string_view extension = executable.substr(dot);
    const bool is_log_extension = std::equal(extension.begin(), extension.end(), kLogExtension.begin(),
                                             kLogExtension.end(), [](char a, char b) {
                                               return std::tolower(static_cast<unsigned char>(a)) == b;
                                             });
    if (!is_log_extension) path.resize(dot);
  }
  path += kLogExtension;
  return path;
}

CrashLog::CrashLog(std::string path) : path_(std::move(path)) {}

CrashLog::Outcome CrashLog::Add(std::string_view report) const {
  const std::string entry = LogFormat::FormatEntry(report);
  LogFolder folder(path_);
  // Only what is read of the old log is touched.
  const auto buffer = std::make_unique_for_overwrite<char[]>(LogFormat::kMaxTail);
  return RewriteEntry(folder, entry, buffer.get(),
                      static_cast<int>(kLockWaitMilliseconds / kLockPauseMilliseconds));
}

CrashLog::Outcome CrashLog::RewriteEntry(LogFolder& folder, std::string_view entry, char* buffer,
                                         int lock_tries) noexcept {
  if (!folder.Valid()) return Outcome::kFailed;
  const ScopedLogLock lock(folder, lock_tries, kLockPauseMilliseconds);
  if (!lock.Held()) return Outcome::kLockBusy;
  switch (RewriteWithEntry(folder, entry, buffer)) {
    case Rewrite::kDone: return Outcome::kWritten;
    case Rewrite::kNotOurs: return Outcome::kNotOurs;
    case Rewrite::kFailed: break;
  }
  return Outcome::kFailed;
}

bool CrashLog::AppendEntry(LogFolder& folder, std::string_view entry, char* buffer, int lock_tries) noexcept {
  const Outcome outcome = RewriteEntry(folder, entry, buffer, lock_tries);
  if (outcome == Outcome::kWritten) return true;
  // Not locked, or the rewrite failed: the fallback adds the entry without the lock.
  const bool fallback = lock_tries > 0 && folder.Valid();
  if (outcome == Outcome::kLockBusy || outcome == Outcome::kFailed) return fallback && AppendAtEnd(folder, entry, buffer);
  return false;
}

}  // namespace quorvel::crash
