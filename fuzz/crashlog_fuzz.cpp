// libFuzzer target for the crash log's reader: whatever a log holds (a log
// of ours cut anywhere, a foreign file, bytes of any value), reading and
// pruning must not crash and must keep their promises; and any report text
// formatted as an entry must read back as exactly one report.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crash/log/crashlog.h"

using quorvel::crash::LogFormat;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool StartsReport(std::string_view log, std::size_t at) {
  return (at == 0 || log[at - 1] == '\n') && log.substr(at, LogFormat::kSeparator.size()) == LogFormat::kSeparator;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view log(reinterpret_cast<const char*>(data), size);

  const auto reports = LogFormat::Reports(log);
  std::size_t previous_end = 0;
  for (const std::string_view report : reports) {
    const auto at = static_cast<std::size_t>(report.data() - log.data());
    Check(at >= previous_end);
    Check(StartsReport(log, at));
    previous_end = at + report.size();
  }
  if (!reports.empty()) Check(previous_end == log.size());

  for (const std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{3}, LogFormat::kKeepBeforeAppend,
                                 LogFormat::kMaxReports + 5}) {
    const std::size_t start = LogFormat::KeptStart(log, keep);
    Check(start <= log.size());
    if (start == log.size()) {
      Check(keep == 0 || reports.empty());
      continue;
    }
    Check(StartsReport(log, start));
    const std::size_t kept = LogFormat::Reports(log.substr(start)).size();
    Check(kept == std::min({keep, reports.size(), LogFormat::kMaxReports}));
  }

  const std::string entry = LogFormat::FormatEntry(log);
  const auto again = LogFormat::Reports(entry);
  Check(again.size() == 1 && again[0] == entry);
  return 0;
}
