#pragma once
// Checks every call the program's text conversions make (through
// sys::ConversionCalls) against the parameter rules of Microsoft's
// documentation of WideCharToMultiByte and MultiByteToWideChar, for the
// code page the call converts to or from. Wine converts with flags and
// default characters that Windows refuses, so under Wine only this shows a
// call Windows would fail.
//
// A call that breaks a rule is recorded and answered as Windows answers
// it: 0, with ERROR_INVALID_FLAGS or ERROR_INVALID_PARAMETER. A call that
// keeps them goes to Wine's function; a code page Wine does not have is
// stood in for (ASCII kept, everything else '?' or U+FFFD), so that every
// page Windows may use as its ANSI code page can be tried.
//
// Linking this object library into a test program also checks every
// conversion of the whole run at the real code page (a global test
// environment that fails the run on a broken rule).

#include <windows.h>

#include <string>
#include <vector>

namespace quorvel::sys::testing {

// The code pages a Windows 10/11 PC may have as its ANSI code page, and
// those whose conversions the documentation restricts.
std::vector<unsigned> CodePagesToTry();

class ConversionRulesChecker final {
public:
  // pretend_acp: what GetACP() answers while this checker is installed
  // (0: the real one).
  explicit ConversionRulesChecker(unsigned pretend_acp = 0);
  ~ConversionRulesChecker();
  ConversionRulesChecker(const ConversionRulesChecker&) = delete;
  ConversionRulesChecker& operator=(const ConversionRulesChecker&) = delete;

  // One line per call that broke a rule: the call and the rule.
  std::vector<std::string> Violations() const;
  int Calls() const;
  // The call `nth` (1: the next one) from now fails with `error`, as a
  // refusal of the system would.
  void FailCall(int nth, DWORD error);

  struct State;

private:
  State* state_;
};

}  // namespace quorvel::sys::testing
