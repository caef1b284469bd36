#include "app/crash/crashlog.h"

#include <algorithm>
#include <cstdint>

#include "app/crash/fileio.h"

namespace quorvel::app::crash {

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
    if (log.substr(pos, end - pos) == kSeparator) {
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
    if (log.substr(pos, end - pos) == kSeparator) {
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
  if (dot != std::string_view::npos && dot > name_start) path.resize(dot);
  path += ".elf";
  return path;
}

CrashLog::CrashLog(std::string path) : path_(std::move(path)) {}

bool CrashLog::Append(std::string_view report) const {
  const std::string entry = LogFormat::FormatEntry(report);

  // Neither the lock nor the temporary file is opened through a symbolic
  // link: a link planted in a shared folder must not make us write elsewhere.
  const FileDescriptor lock(OpenLockFile(LockPath().c_str()));
  if (!lock.Valid() || !LockWholeFile(lock.Get(), /*wait=*/true)) return false;

  std::string tail;
  {
    const FileDescriptor old_log(OpenForReading(path_.c_str()));
    std::uint64_t size = 0;
    if (old_log.Valid() && RegularFileSize(old_log.Get(), size)) {
      const std::uint64_t from = size > LogFormat::kMaxTail ? size - LogFormat::kMaxTail : 0;
      tail.resize(static_cast<std::size_t>(size - from));
      tail.resize(ReadAt(old_log.Get(), tail.data(), tail.size(), from));
      // Cut inside a line: the rest of that line is no separator.
      if (from > 0) {
        const std::size_t newline = tail.find('\n');
        tail.erase(0, newline == std::string::npos ? tail.size() : newline + 1);
      }
    }
  }
  tail.erase(0, LogFormat::KeptStart(tail, LogFormat::kKeepBeforeAppend));
  // A last report cut short before its newline: the new one starts a line.
  if (!tail.empty() && tail.back() != '\n') tail.push_back('\n');
  const std::string_view kept = tail;

  const std::string temp_path = TempPath();
  {
    // Under the lock the temporary name is ours: whatever is there (a stale
    // file of a writer that was killed, or a link) goes first.
    const FileDescriptor temp(CreateFresh(temp_path.c_str()));
    if (!temp.Valid()) return false;
    if (!WriteAll(temp.Get(), kept.data(), kept.size()) ||
        !WriteAll(temp.Get(), entry.data(), entry.size()) || !SyncFile(temp.Get())) {
      RemoveFile(temp_path.c_str());
      return false;
    }
  }
  if (!MoveOver(temp_path.c_str(), path_.c_str())) {
    RemoveFile(temp_path.c_str());
    return false;
  }
  const std::size_t name_start = NameStart(path_);
  const std::string folder = name_start == 0 ? "." : name_start == 1 ? "/" : path_.substr(0, name_start - 1);
  SyncFolder(folder.c_str());
  return true;
}

}  // namespace quorvel::app::crash
