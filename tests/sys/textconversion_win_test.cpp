// The text conversions against Windows' documented parameter rules for
// every code page a PC may have as its ANSI code page (and those the
// documentation restricts), what the frames' bytes become, and a refused
// conversion as an error. Run under Wine by scripts/test-wine.sh.
#include "sys/textconversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "sys/conversionrules_win.h"
#include "sys/exception.h"

namespace quorvel::sys {
namespace {

using testing::CodePagesToTry;
using testing::ConversionRulesChecker;

std::string Hex(const std::string& bytes) {
  std::string text;
  char part[4];
  for (const char c : bytes) {
    std::snprintf(part, sizeof part, "%02x ", static_cast<unsigned char>(c));
    text += part;
  }
  return text;
}

// Each conversion the program makes, on a typed value and on a text with a
// letter outside ASCII.
void ConvertEverything() {
  for (const std::wstring_view text : {std::wstring_view(L"4000"), std::wstring_view(L"M\u00fcller \u00c4 \u4e2d")}) {
    const std::string ansi = AnsiFromWide(text);
    WideFromAnsi(ansi);
    const std::string utf8 = Utf8FromWide(text);
    WideFromUtf8(utf8);
    char buffer[64];
    EXPECT_GT(Utf8IntoBuffer(text, buffer, sizeof buffer), 0);
  }
}

TEST(TextConversionTest, EveryCallKeepsTheDocumentedRulesOnEveryCodePage) {
  for (const unsigned cp : CodePagesToTry()) {
    SCOPED_TRACE("ANSI code page " + std::to_string(cp));
    ConversionRulesChecker checker(cp);
    ASSERT_NO_THROW(ConvertEverything());
    EXPECT_GT(checker.Calls(), 10);
    for (const std::string& violation : checker.Violations()) ADD_FAILURE() << violation;
    // A typed value goes out as its ASCII bytes on every page.
    EXPECT_EQ(AnsiFromWide(L"4000"), "4000");
    EXPECT_EQ(WideFromAnsi("4000"), L"4000");
  }
}

TEST(TextConversionTest, FrameBytesAreTheAnsiCodePagesBytes) {
  struct Case {
    unsigned code_page;
    const wchar_t* typed;
    const char* bytes;
  };
  const Case kCases[] = {
      {1252, L"\u00c4", "\xc4"},
      {1252, L"\u20ac", "\x80"},
      {1252, L"\u0100", "?"},  // no look-alike "A"
      {1252, L"a\u4e2db", "a?b"},
      {1250, L"\u00c4\u0141", "\xc4\xa3"},
      {1251, L"\u00c4\u0416", "?\xc6"},
      {932, L"\u00c4", "?"},
      {65001, L"\u00c4", "\xc3\x84"},
      {65001, L"4000", "4000"},
      {65001, L"\u20ac\u4e2d", "\xe2\x82\xac\xe4\xb8\xad"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("code page " + std::to_string(c.code_page));
    ConversionRulesChecker checker(c.code_page);
    EXPECT_EQ(Hex(AnsiFromWide(c.typed)), Hex(c.bytes));
    EXPECT_TRUE(checker.Violations().empty());
  }
  ConversionRulesChecker utf8(65001);
  EXPECT_EQ(WideFromAnsi("\xc3\x84"), L"\u00c4");
  ConversionRulesChecker western(1252);
  EXPECT_EQ(WideFromAnsi("\xc4\x80"), L"\u00c4\u20ac");
}

TEST(TextConversionTest, UnicodeTextsKeepEveryCharacter) {
  const std::wstring text = L"C:\\Users\\M\u00fcller\\\u4e2d\U0001f600";
  EXPECT_EQ(WideFromUtf8(Utf8FromWide(text)), text);
  EXPECT_EQ(Utf8FromWide(L"\u00fc"), "\xc3\xbc");
  EXPECT_EQ(WideFromUtf8("a\xff" "b"), L"a\xfffd" L"b");  // no UTF-8: visible, not dropped
  char small[3];
  EXPECT_EQ(Utf8IntoBuffer(L"\u00fc", small, sizeof small), 2);
  EXPECT_EQ(Utf8IntoBuffer(L"\u00fc\u00fc", small, sizeof small), -1);  // does not fit
  EXPECT_EQ(Utf8IntoBuffer(L"", small, sizeof small), 0);
  EXPECT_EQ(AnsiFromWide(L""), "");
  EXPECT_EQ(WideFromAnsi(""), L"");
}

// Windows' refusal (what Wine never gives for these parameters) is an error
// with the system's number, at either of a conversion's two calls.
TEST(TextConversionTest, ARefusedConversionThrowsInsteadOfGivingNothing) {
  struct Case {
    const char* name;
    std::function<void()> convert;
  };
  const Case kCases[] = {
      {"ANSI from UTF-16", [] { AnsiFromWide(L"4000"); }},
      {"UTF-16 from ANSI", [] { WideFromAnsi("4000"); }},
      {"UTF-8 from UTF-16", [] { Utf8FromWide(L"4000"); }},
      {"UTF-16 from UTF-8", [] { WideFromUtf8("4000"); }},
  };
  for (const Case& c : kCases) {
    for (const int nth : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", call " + std::to_string(nth));
      ConversionRulesChecker checker(65001);
      checker.FailCall(nth, ERROR_INVALID_FLAGS);
      try {
        c.convert();
        ADD_FAILURE() << "no exception";
      } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), ERROR_INVALID_FLAGS);
        EXPECT_NE(e.Message().find("65001"), std::string::npos) << e.Message();
      }
    }
  }
  ConversionRulesChecker checker;
  checker.FailCall(1, ERROR_INVALID_PARAMETER);
  char buffer[8];
  EXPECT_EQ(Utf8IntoBuffer(L"4000", buffer, sizeof buffer), -1);
}

// The checker itself: the call this code made before (WC_NO_BEST_FIT_CHARS
// and "?" on the UTF-8 code page) is refused as Windows refuses it.
TEST(TextConversionTest, TheCheckerRefusesWhatWindowsRefuses) {
  ConversionRulesChecker checker(65001);
  char out[8];
  BOOL used = FALSE;
  const ConversionCalls& calls = TheConversionCalls();
  EXPECT_EQ(calls.wide_to_bytes(CP_ACP, WC_NO_BEST_FIT_CHARS, L"4000", 4, out, 8, "?", nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_EQ(calls.wide_to_bytes(CP_UTF8, 0, L"4000", 4, out, 8, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(calls.wide_to_bytes(50220, WC_NO_BEST_FIT_CHARS, L"4000", 4, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(calls.bytes_to_wide(57004, MB_ERR_INVALID_CHARS, "4000", 4, nullptr, 0), 0);
  EXPECT_EQ(calls.wide_to_bytes(1252, WC_ERR_INVALID_CHARS, L"4000", 4, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(checker.Violations().size(), 5u);
  EXPECT_EQ(calls.wide_to_bytes(CP_UTF8, 0, L"4000", 4, out, 8, nullptr, nullptr), 4);
  EXPECT_EQ(calls.wide_to_bytes(1252, WC_NO_BEST_FIT_CHARS, L"4000", 4, out, 8, "?", &used), 4);
  EXPECT_EQ(checker.Violations().size(), 5u);
}

}  // namespace
}  // namespace quorvel::sys
