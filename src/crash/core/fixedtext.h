#pragma once
// Formatting into a fixed buffer, for the fatal paths: no allocation, no
// locale, no C library beyond what is written here, so it is safe in a
// signal handler and in an exception filter of a damaged process.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

namespace quorvel::crash {

// A fixed buffer that the handler formats into.
class FixedText final {
public:
  FixedText(char* data, std::size_t capacity) : data_(data), capacity_(capacity) {}
  FixedText& operator<<(std::string_view s) {
    for (const char c : s) {
      if (size_ < capacity_) data_[size_++] = c;
    }
    return *this;
  }
  FixedText& Number(unsigned long long value, int base = 10, int min_digits = 1) {
    char digits[32];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value % static_cast<unsigned>(base)];
      value /= static_cast<unsigned>(base);
    } while (value != 0 && n < 32);
    while (n < min_digits && n < 32) digits[n++] = '0';
    while (n > 0) *this << std::string_view(&digits[--n], 1);
    return *this;
  }
  FixedText& Hex(std::uintptr_t value) {
    *this << "0x";
    return Number(value, 16, 16);
  }
  std::size_t Size() const { return size_; }

private:
  char* data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

// UTC from the epoch seconds, without the C library's time zone code.
inline void AppendUtc(FixedText& text, std::time_t seconds) {
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
  days += 719468;
  const long long era = days / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2);
  text.Number(static_cast<unsigned long long>(year)) << "-";
  text.Number(static_cast<unsigned long long>(month), 10, 2) << "-";
  text.Number(static_cast<unsigned long long>(day), 10, 2) << " ";
  text.Number(static_cast<unsigned long long>(rest / 3600), 10, 2) << ":";
  text.Number(static_cast<unsigned long long>(rest / 60 % 60), 10, 2) << ":";
  text.Number(static_cast<unsigned long long>(rest % 60), 10, 2) << " UTC";
}

}  // namespace quorvel::crash
