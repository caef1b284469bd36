#include "sys/conversionrules_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <sstream>

#include "sys/textconversion.h"

namespace quorvel::sys::testing {

// What one checker has seen and been told to do, read and written under Lock(). A pretend_acp of 0
// means the real ANSI page, and a fail_countdown of 0 means no failure is ordered.
struct ConversionRulesChecker::State {
  unsigned pretend_acp = 0;
  std::vector<std::string> violations;
  int calls = 0;
  int fail_countdown = 0;
  DWORD fail_error = 0;
};

namespace {

// The documentation's lists, written out here from it (not taken from the
// code under test).
//
// "For the code pages listed below, dwFlags must be set to 0. Otherwise,
// the function fails with ERROR_INVALID_FLAGS": 50220, 50221, 50222, 50225,
// 50227, 50229, 57002 through 57011, 65000 (UTF-7), 42 (Symbol). Both
// functions.
bool FlagsMustBeZero(UINT cp) {
  static constexpr UINT kListed[] = {42, 50220, 50221, 50222, 50225, 50227, 50229, 65000};
  return std::find(std::begin(kListed), std::end(kListed), cp) != std::end(kListed) || (cp >= 57002 && cp <= 57011);
}

// "For UTF-8 or code page 54936 (GB18030, starting with Windows Vista),
// dwFlags must be set to either 0 or WC_ERR_INVALID_CHARS" (and
// MB_ERR_INVALID_CHARS for MultiByteToWideChar). WC_ERR_INVALID_CHARS
// "cannot be used with other code page values".
bool FlagsZeroOrInvalidChars(UINT cp) { return cp == CP_UTF8 || cp == 54936; }

// "For the CP_UTF7 and CP_UTF8 settings for CodePage, this parameter must
// be set to NULL. Otherwise, the function fails with
// ERROR_INVALID_PARAMETER" (lpDefaultChar and lpUsedDefaultChar).
bool NoDefaultCharDocumented(UINT cp) { return cp == CP_UTF7 || cp == CP_UTF8; }

// The pages that take no flags refuse the default character and its flag
// too in practice (ERROR_INVALID_PARAMETER for the ISO-2022, ISCII, HZ and
// GB18030 pages and Symbol): a call has neither there.
bool NoDefaultCharInPractice(UINT cp) { return FlagsMustBeZero(cp) || cp == 54936 || cp == 52936; }

// Never destroyed: a checker may end after the statics of the run.
std::mutex& Lock() {
  static auto* const lock = new std::mutex;
  return *lock;
}

std::vector<ConversionRulesChecker::State*>& Stack() {
  static auto* const stack = new std::vector<ConversionRulesChecker::State*>;
  return *stack;
}

// The real functions, taken before any checker replaced them.
const ConversionCalls& Real() {
  static const ConversionCalls real{};
  return real;
}

// The caller must hold Lock(). Null when no checker is installed, which the helpers taking a state
// accept.
ConversionRulesChecker::State* Top() { return Stack().empty() ? nullptr : Stack().back(); }

UINT Acp(const ConversionRulesChecker::State* state) {
  return state != nullptr && state->pretend_acp != 0 ? state->pretend_acp : Real().ansi_code_page();
}

// Turns the symbolic ANSI pages into a number, so that the rules for the actual page apply. With
// pretend_acp 65001, a call with CP_ACP is judged, and converted, as UTF-8.
UINT Resolve(UINT cp, const ConversionRulesChecker::State* state) {
  if (cp == CP_ACP || cp == CP_THREAD_ACP) return Acp(state);
  return cp;
}

// Sizes are in bytes and the ranges are half-open, so buffers that merely touch pass: 10 bytes at
// 100 and a buffer at 110 give 110 < 110, false. A null output, as in a size query, never
// overlaps.
bool Overlap(const void* a, std::size_t a_size, const void* b, std::size_t b_size) {
  const auto x = reinterpret_cast<std::uintptr_t>(a);
  const auto y = reinterpret_cast<std::uintptr_t>(b);
  return a != nullptr && b != nullptr && x < y + b_size && y < x + a_size;
}

// Counts the call; true when it is the one a test made fail (the error set).
bool Counted(ConversionRulesChecker::State* state) {
  if (state == nullptr) return false;
  ++state->calls;
  // Set to 2, the countdown lets one call through and fails the second; it then rests at 0, so
  // later calls are not affected.
  if (state->fail_countdown > 0 && --state->fail_countdown == 0) {
    ::SetLastError(state->fail_error);
    return true;
  }
  return false;
}

// Returns the 0 that both conversion functions use for failure, so a check can return its result
// directly. The error is set after the record is made, so that building the record cannot
// overwrite it.
int Refuse(ConversionRulesChecker::State* state, const std::string& call, const char* rule, DWORD error) {
  if (state != nullptr) state->violations.push_back(call + ": " + rule);
  ::SetLastError(error);
  return 0;
}

std::string Describe(const char* function, UINT cp, DWORD flags) {
  std::ostringstream text;
  text << function << "(code page " << cp << ", flags 0x" << std::hex << flags << ")";
  return text.str();
}

int WINAPI CheckedWideToBytes(UINT code_page, DWORD flags, LPCWCH text, int size, LPSTR out, int out_size,
                              LPCCH default_char, LPBOOL used_default) {
  std::unique_lock lock(Lock());
  ConversionRulesChecker::State* state = Top();
  const UINT cp = Resolve(code_page, state);
  // An ordered failure comes before the rules: the call is counted, but not checked or recorded as
  // a violation.
  if (Counted(state)) return 0;
  const std::string call = Describe("WideCharToMultiByte", cp, flags);
  if (text == nullptr) return Refuse(state, call, "lpWideCharStr is NULL", ERROR_INVALID_PARAMETER);
  if (size == 0 || size < -1) return Refuse(state, call, "cchWideChar is 0 or below -1", ERROR_INVALID_PARAMETER);
  if (out_size < 0) return Refuse(state, call, "cbMultiByte is negative", ERROR_INVALID_PARAMETER);
  if (out_size > 0 && out == nullptr) return Refuse(state, call, "a buffer size without a buffer", ERROR_INVALID_PARAMETER);
  // A size of -1 means null-terminated text, and the terminator is converted too: L"ab" gives 3
  // units. The null and size checks above must come first, since wcslen reads the text.
  const std::size_t units = size == -1 ? wcslen(text) + 1 : static_cast<std::size_t>(size);
  if (Overlap(text, units * sizeof(wchar_t), out, static_cast<std::size_t>(out_size))) {
    return Refuse(state, call, "the input and output buffers overlap", ERROR_INVALID_PARAMETER);
  }
  constexpr DWORD kKnown = WC_COMPOSITECHECK | WC_DEFAULTCHAR | WC_DISCARDNS | WC_SEPCHARS | WC_NO_BEST_FIT_CHARS |
                           WC_ERR_INVALID_CHARS;
  if ((flags & ~kKnown) != 0) return Refuse(state, call, "an unknown flag", ERROR_INVALID_FLAGS);
  if ((flags & (WC_DEFAULTCHAR | WC_DISCARDNS | WC_SEPCHARS)) != 0 && (flags & WC_COMPOSITECHECK) == 0) {
    return Refuse(state, call, "WC_DEFAULTCHAR, WC_DISCARDNS or WC_SEPCHARS without WC_COMPOSITECHECK",
                  ERROR_INVALID_FLAGS);
  }
  if (FlagsMustBeZero(cp) && flags != 0) return Refuse(state, call, "this code page takes flags 0", ERROR_INVALID_FLAGS);
  if (FlagsZeroOrInvalidChars(cp) && (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0) {
    return Refuse(state, call, "UTF-8 and GB18030 take flags 0 or WC_ERR_INVALID_CHARS", ERROR_INVALID_FLAGS);
  }
  if (!FlagsZeroOrInvalidChars(cp) && (flags & WC_ERR_INVALID_CHARS) != 0) {
    return Refuse(state, call, "WC_ERR_INVALID_CHARS is for UTF-8 and GB18030 only", ERROR_INVALID_FLAGS);
  }
  if (NoDefaultCharDocumented(cp) && (default_char != nullptr || used_default != nullptr)) {
    return Refuse(state, call, "UTF-7 and UTF-8 take lpDefaultChar and lpUsedDefaultChar NULL",
                  ERROR_INVALID_PARAMETER);
  }
  // Reached by pages such as 50220; UTF-7 has already been refused by the documented rule above.
  if (NoDefaultCharInPractice(cp) && (default_char != nullptr || used_default != nullptr)) {
    return Refuse(state, call, "a page that takes no flags takes no default character either",
                  ERROR_INVALID_PARAMETER);
  }
  // The state is not used past this point, so other threads need not wait for the conversion, and
  // the checker may end meanwhile.
  lock.unlock();
  if (::IsValidCodePage(cp)) {
    return Real().wide_to_bytes(cp, flags, text, size, out, out_size, default_char, used_default);
  }
  // A code page Wine lacks: ASCII as it is, the rest '?'.
  const int needed = static_cast<int>(units);
  if (out_size == 0) return needed;
  if (out_size < needed) {
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (std::size_t i = 0; i < units; ++i) out[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  return needed;
}

int WINAPI CheckedBytesToWide(UINT code_page, DWORD flags, LPCCH text, int size, LPWSTR out, int out_size) {
  std::unique_lock lock(Lock());
  ConversionRulesChecker::State* state = Top();
  const UINT cp = Resolve(code_page, state);
  if (Counted(state)) return 0;
  const std::string call = Describe("MultiByteToWideChar", cp, flags);
  if (text == nullptr) return Refuse(state, call, "lpMultiByteStr is NULL", ERROR_INVALID_PARAMETER);
  if (size == 0 || size < -1) return Refuse(state, call, "cbMultiByte is 0 or below -1", ERROR_INVALID_PARAMETER);
  if (out_size < 0) return Refuse(state, call, "cchWideChar is negative", ERROR_INVALID_PARAMETER);
  if (out_size > 0 && out == nullptr) return Refuse(state, call, "a buffer size without a buffer", ERROR_INVALID_PARAMETER);
  // Input is counted in bytes here and output in wide characters, so for the overlap test it is
  // the output size that is scaled.
  const std::size_t bytes = size == -1 ? strlen(text) + 1 : static_cast<std::size_t>(size);
  if (Overlap(text, bytes, out, static_cast<std::size_t>(out_size) * sizeof(wchar_t))) {
    return Refuse(state, call, "the input and output buffers overlap", ERROR_INVALID_PARAMETER);
  }
  constexpr DWORD kKnown = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
  if ((flags & ~kKnown) != 0) return Refuse(state, call, "an unknown flag", ERROR_INVALID_FLAGS);
  if ((flags & MB_PRECOMPOSED) != 0 && (flags & MB_COMPOSITE) != 0) {
    return Refuse(state, call, "MB_PRECOMPOSED and MB_COMPOSITE together", ERROR_INVALID_FLAGS);
  }
  if (FlagsMustBeZero(cp) && flags != 0) return Refuse(state, call, "this code page takes flags 0", ERROR_INVALID_FLAGS);
  if (FlagsZeroOrInvalidChars(cp) && (flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) != 0) {
    return Refuse(state, call, "UTF-8 and GB18030 take flags 0 or MB_ERR_INVALID_CHARS", ERROR_INVALID_FLAGS);
  }
  lock.unlock();
  if (::IsValidCodePage(cp)) return Real().bytes_to_wide(cp, flags, text, size, out, out_size);
  // A code page Wine lacks: ASCII as it is, the rest U+FFFD.
  const int needed = static_cast<int>(bytes);
  if (out_size == 0) return needed;
  if (out_size < needed) {
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (std::size_t i = 0; i < bytes; ++i) {
    // Through unsigned char, because a plain char may be signed and bytes from 0x80 up would then
    // compare as negative, below 0x80.
    const auto byte = static_cast<unsigned char>(text[i]);
    out[i] = byte < 0x80 ? static_cast<wchar_t>(byte) : L'\xfffd';
  }
  return needed;
}

UINT WINAPI CheckedAcp() {
  const std::lock_guard lock(Lock());
  return Acp(Top());
}

constexpr ConversionCalls kChecked{&CheckedAcp, &CheckedWideToBytes, &CheckedBytesToWide};

// Every conversion of the test program's run, at the real code page.
class WholeRun final : public ::testing::Environment {
public:
  void SetUp() override {
    if (checker_ == nullptr) checker_ = std::make_unique<ConversionRulesChecker>();
  }
  void TearDown() override {
    if (checker_ == nullptr) return;
    for (const std::string& violation : checker_->Violations()) {
      ADD_FAILURE() << "a text conversion Windows refuses: " << violation;
    }
    // Takes the checker off the stack; the null test in SetUp then makes a new one if the
    // environments are set up again, as in a repeated run.
    checker_.reset();
  }

private:
  std::unique_ptr<ConversionRulesChecker> checker_;
};

// Runs during static initialization, so linking this object is enough to register the environment.
// GoogleTest owns and deletes it.
[[maybe_unused]] ::testing::Environment* const kWholeRun = ::testing::AddGlobalTestEnvironment(new WholeRun);

}  // namespace

std::vector<unsigned> CodePagesToTry() {
  std::vector<unsigned> pages = {874,  932,  936,  949,  950,   1250,  1251,  1252,  1253,  1254, 1255,
                                 1256, 1257, 1258, 65001, 65000, 42,    50220, 50221, 50222, 50225,
                                 50227, 50229, 52936, 54936};
  for (unsigned cp = 57002; cp <= 57011; ++cp) pages.push_back(cp);
  return pages;
}

ConversionRulesChecker::ConversionRulesChecker(unsigned pretend_acp) : state_(new State) {
  // Makes sure the real functions are held before the table is replaced below.
  Real();
  state_->pretend_acp = pretend_acp;
  const std::lock_guard lock(Lock());
  // Only the first checker changes the table; a nested one finds it in place and just goes on top.
  if (Stack().empty()) TheConversionCalls() = kChecked;
  Stack().push_back(state_);
}

ConversionRulesChecker::~ConversionRulesChecker() {
  {
    const std::lock_guard lock(Lock());
    // Removed by its address rather than popped, so checkers may end in any order.
    Stack().erase(std::find(Stack().begin(), Stack().end(), state_));
    if (Stack().empty()) TheConversionCalls() = Real();
  }
  // Safe to free outside the lock: off the stack, no new call can find this state, and earlier
  // calls use it only while holding the lock.
  delete state_;
}

std::vector<std::string> ConversionRulesChecker::Violations() const {
  const std::lock_guard lock(Lock());
  return state_->violations;
}

int ConversionRulesChecker::Calls() const {
  const std::lock_guard lock(Lock());
  return state_->calls;
}

// Counts only calls that reach this checker while it is on top. A new order replaces one still
// pending, and an nth of 0 cancels it.
void ConversionRulesChecker::FailCall(int nth, DWORD error) {
  const std::lock_guard lock(Lock());
  state_->fail_countdown = nth;
  state_->fail_error = error;
}

}  // namespace quorvel::sys::testing
