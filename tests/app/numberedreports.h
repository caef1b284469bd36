#pragma once
// Reports for the crash-log tests, each carrying its number and ending with
// a line that shows it arrived whole.

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/crash/crashlog.h"

namespace quorvel::app::crash::test {

// The number in a report made by NumberedReport, or -1.
inline int NumberOf(std::string_view report) {
  const std::size_t at = report.find("report number ");
  if (at == std::string_view::npos) return -1;
  return std::atoi(std::string(report.substr(at + 14)).c_str());
}

inline std::string NumberedReport(int number, std::size_t padding = 0) {
  return "report number " + std::to_string(number) + "\n" + std::string(padding, 'x') +
         "\nend of report\n";
}

inline bool Complete(std::string_view report) {
  return report.size() >= 14 && report.substr(report.size() - 14) == "end of report\n";
}

// The reports of a log's text, each copied out of it (the views that
// LogFormat::Reports gives die with the text they point into).
inline std::vector<std::string> ReportsOf(std::string_view log) {
  std::vector<std::string> reports;
  for (const std::string_view report : LogFormat::Reports(log)) reports.emplace_back(report);
  return reports;
}

}  // namespace quorvel::app::crash::test
