/*
 * Tests how a C++ exception is tied to the stack that threw it, and how that record and facts
 * about the process become report text. Caught turns a throwing function into an exception_ptr,
 * and SymbolisedThrowSite looks up the record kept for that object and formats its stack. The
 * later tests pass such pointers to DescribeFailure and Report, or check command line quoting,
 * Windows naming and module listing by themselves. Record slots are limited, so two tests use them
 * up by holding 64 exceptions, which must be released at scope end for later tests to be recorded.
 */
#include "crash/core/report.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>

#include "crash/core/symboliser.h"
#include "crash/core/systeminfo.h"
#include "crash/core/throwcapture.h"
#include "link/apdexception.h"
#include "sys/exception.h"

namespace quorvel::crash {
namespace {

// The throw must stay on the very next line, because the expected number is this line plus one.
// Anything put between the two, even a comment, breaks the file and line check. noinline keeps the
// function a frame of its own, so its name can head the stack.
constexpr int kThrowLine = __LINE__ + 1;
__attribute__((noinline)) void ThrowBadIdFromHere() { throw link::EBadId(); }

// A thrower that returns normally gives a null pointer. ThrowSiteOf finds no record for null, so
// the callers' stack text is then empty.
std::exception_ptr Caught(void (*thrower)()) {
  try {
    thrower();
  } catch (...) {
    return std::current_exception();
  }
  return {};
}

std::string SymbolisedThrowSite(const std::exception_ptr& failure) {
  const auto site = ThrowSiteOf(failure);
  if (!site) return {};
  return FormatStack(Symbolise(site->stack));
}

TEST(ThrowCapture, StackStartsAtTheThrowingFunctionWithFileAndLine) {
  const auto failure = Caught(ThrowBadIdFromHere);
  const std::string stack = SymbolisedThrowSite(failure);
  ASSERT_FALSE(stack.empty()) << "no throw site recorded: is __cxa_throw interposed?";
  // Only the top frame counts: frames of the capture code above the thrower would make the test
  // fail.
  const std::string first_line = stack.substr(0, stack.find('\n'));
  EXPECT_NE(first_line.find("ThrowBadIdFromHere"), std::string::npos) << stack;
  EXPECT_NE(first_line.find("report_test.cpp:" + std::to_string(kThrowLine)), std::string::npos) << stack;
}

// The inner exception is caught before the destructor ends. One that left it during unwinding
// would call std::terminate.
struct CatchesInItsDestructor {
  ~CatchesInItsDestructor() {
    try {
      throw std::runtime_error("inner, caught while the outer one unwinds");
    } catch (const std::exception&) {
    }
  }
};

__attribute__((noinline)) void ThrowWhileADestructorThrowsAndCatches() {
  CatchesInItsDestructor guard;
  throw sys::Exception("outer");
}

TEST(ThrowCapture, ThrowsCaughtDuringUnwindingDoNotReplaceTheRecord) {
  const auto failure = Caught(ThrowWhileADestructorThrowsAndCatches);
  const std::string stack = SymbolisedThrowSite(failure);
  // The inner throw happens later and while this function is still on the stack, so its name would
  // occur in either stack. Only the first line tells the outer throw from the inner.
  EXPECT_NE(stack.substr(0, stack.find('\n')).find("ThrowWhileADestructorThrowsAndCatches"), std::string::npos)
      << stack;
}

TEST(ThrowCapture, RecordFollowsTheExceptionAcrossThreadsAndRethrows) {
  std::exception_ptr failure;
  // The throwing thread has ended before the lookup, so a record kept in thread-local storage
  // would be gone. The join also makes the write to failure visible here.
  std::thread([&] { failure = Caught(ThrowBadIdFromHere); }).join();
  try {
    std::rethrow_exception(failure);
  } catch (...) {
    failure = std::current_exception();
  }
  EXPECT_NE(SymbolisedThrowSite(failure).find("ThrowBadIdFromHere"), std::string::npos);
}

// As with kThrowLine, the function must directly follow this line. The whole stack is searched for
// the number, since library frames of make_exception_ptr may come first.
constexpr int kMakeLine = __LINE__ + 1;
__attribute__((noinline)) std::exception_ptr MakeWithoutThrowing() { return std::make_exception_ptr(link::EBadId()); }

TEST(ThrowCapture, ExceptionMadeWithoutThrowIsRecordedWhereItWasMade) {
  const auto failure = MakeWithoutThrowing();
  const std::string stack = SymbolisedThrowSite(failure);
  EXPECT_NE(stack.find("report_test.cpp:" + std::to_string(kMakeLine)), std::string::npos) << stack;
  EXPECT_FALSE(ThrowSiteOf(std::exception_ptr()));
}

// A record goes with its object: an exception made later, unrecorded, at
// the address a destroyed one had, must not find the old record.
TEST(ThrowCapture, DestroyedExceptionLeavesNoRecordBehind) {
  { const auto failure = Caught(ThrowBadIdFromHere); }
  std::vector<std::exception_ptr> held;  // takes every slot a stale record would not hold
  for (int k = 0; k < 64; ++k) held.push_back(MakeWithoutThrowing());
  // With 64 exceptions held, no slot is left, so a site found here could only belong to another
  // object. Each pass destroys its exception, which lets the next one reuse the address. If there
  // were more than 64 slots, these throws would be recorded and the test would fail.
  for (int i = 0; i < 16; ++i) {
    const auto unrecorded = Caught(ThrowBadIdFromHere);
    EXPECT_FALSE(ThrowSiteOf(unrecorded));
  }
}

TEST(DescribeFailure, ClassMessageAndErrorCode) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    const char* class_name;
    const char* message;
    std::optional<long long> code;
    bool abort;
  };
  // The program's own classes appear without their namespace, while std::out_of_range keeps its
  // own. The code is empty for types that carry none, which differs from a code of 0. A thrown int
  // still gets its type name, with an empty message.
  const Case kCases[] = {
      {"port missing", std::make_exception_ptr(link::EBadId()), "EBadId",
       "ie_BadId - Specified comport doesn't exist", link::EBadId::kCode, false},
      {"queue full", std::make_exception_ptr(link::EOutputBufferTooSmall()), "EOutputBufferTooSmall",
       "Output buffer too small for block", -3006, false},
      {"os error", std::make_exception_ptr(sys::EInOutError(5, "I/O error 5")), "EInOutError", "I/O error 5", 5,
       false},
      {"plain", std::make_exception_ptr(sys::Exception("plain")), "Exception", "plain", std::nullopt, false},
      {"abort", std::make_exception_ptr(sys::EAbort()), "EAbort", "Operation aborted", std::nullopt, true},
      {"std", std::make_exception_ptr(std::out_of_range("range")), "std::out_of_range", "range", std::nullopt,
       false},
      {"not an exception", std::make_exception_ptr(42), "int", "", std::nullopt, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const FailureFacts facts = DescribeFailure(c.failure);
    EXPECT_EQ(facts.class_name, c.class_name);
    EXPECT_EQ(facts.message, c.message);
    EXPECT_EQ(facts.error_code, c.code);
    EXPECT_EQ(facts.is_abort, c.abort);
  }
}

TEST(JoinCommandLine, QuotesWhereNeeded) {
  char a0[] = "/opt/q/quorvel", a1[] = "-x", a2[] = "two words", a3[] = "", a4[] = "say \"hi\"";
  char* argv[] = {a0, a1, a2, a3, a4, nullptr};
  // A space or an empty argument calls for quotes, and an inner quote gets a backslash. The empty
  // one must appear as "" or it would vanish from the line.
  EXPECT_EQ(JoinCommandLine(5, argv), R"(/opt/q/quorvel -x "two words" "" "say \"hi\"")");
}

TEST(Report, TextHoldsEverySection) {
  // The start time is taken just now, so "Up time: 0:00:00." matches only if the text is made
  // within a second.
  ApplicationFacts application{"Quorvel", "3.0.0", "/opt/q/quorvel -x", std::chrono::steady_clock::now(), ""};
  Report report(Caught(ThrowBadIdFromHere), application, /*on_gui_thread=*/true);
  const std::string text = report.Text();
  // Each piece is searched for separately, so the order of sections is not checked. "libstdc++.so"
  // needs a test binary linked to the shared library.
  const char* kExpected[] = {
      "Date and time: ", "Exception class: EBadId\n", "Message: ie_BadId - Specified comport doesn't exist\n",
      "Error code: -2001\n", "Thread: main thread (windows)", "Application: Quorvel\n", "Version: 3.0.0\n",
      "Command line: /opt/q/quorvel -x\n", "Up time: 0:00:00.", "Call stack at the throw site:\n",
      "ThrowBadIdFromHere", "report_test.cpp:", "Modules\n", "libstdc++.so", "CPU count: ",
      "Process threads: ", "Registers at the throw site (approximate"};
  for (const char* expected : kExpected) EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

// What a developer needs first: which system, kernel, toolkit and version.
TEST(Report, GeneralSectionNamesSystemKernelToolkitAndVersion) {
  std::string pretty_name;
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path);
    for (std::string line; pretty_name.empty() && std::getline(in, line);) {
      // "PRETTY_NAME=" has 12 characters, so PRETTY_NAME="Some OS 1" leaves "Some OS 1" with its
      // quotes, which are cut off below.
      if (line.rfind("PRETTY_NAME=", 0) == 0) pretty_name = line.substr(12);
    }
    if (!pretty_name.empty()) break;
  }
  if (pretty_name.size() >= 2 && pretty_name.front() == '"') pretty_name = pretty_name.substr(1, pretty_name.size() - 2);
  ASSERT_FALSE(pretty_name.empty()) << "no os-release here";
  struct utsname uts {};
  ASSERT_EQ(::uname(&uts), 0);

  ApplicationFacts application{"Quorvel", "3.1.4", "quorvel", std::chrono::steady_clock::now(),
                               "Qt 6.9.9, platform plugin test"};
  const std::string general = Report(Caught(ThrowBadIdFromHere), application, true).General();
  // The closing newline or space makes a value match whole: "3.1.4\n" does not accept 3.1.40, nor
  // does a kernel release accept a longer one.
  const std::string kExpected[] = {
      "Version: 3.1.4\n",
      "System: " + pretty_name + "\n",
      std::string("Kernel: Linux ") + uts.release + " ",
      "Toolkit: Qt 6.9.9, platform plugin test\n",
  };
  for (const std::string& expected : kExpected) EXPECT_NE(general.find(expected), std::string::npos) << expected << general;
}

TEST(Report, FallsBackToTheCatchSiteWhereNoRecordCouldBeTaken) {
  std::vector<std::exception_ptr> held;  // every record slot in use
  for (int k = 0; k < 64; ++k) held.push_back(MakeWithoutThrowing());
  ApplicationFacts application;
  Report report(std::make_exception_ptr(sys::Exception("made")), application, false);
  const std::string stack = report.CallStack();
  EXPECT_NE(stack.find("no throw site recorded"), std::string::npos);
  // __FILE__ is joined to the literal, so the path in the debug information must be spelt as the
  // compiler was given it.
  EXPECT_NE(stack.find("TestBody at " __FILE__), std::string::npos) << stack;
}

// Windows 11 keeps "Windows 10" in the registry's ProductName.
TEST(ProductName, Windows11IsToldByItsBuildNumber) {
  // Build 22000 is the lowest that turns 10 into 11, and 19045 stays 10. Zeros for major and build
  // leave the name alone, as do names without "Windows 10".
  const struct {
    const char* registry;
    unsigned long major, build;
    const char* shown;
  } kCases[] = {
      {"Windows 10 Pro", 10, 22631, "Windows 11 Pro"},
      {"Windows 10 Enterprise", 10, 22000, "Windows 11 Enterprise"},
      {"Windows 10 Pro", 10, 19045, "Windows 10 Pro"},
      {"Windows 10 Pro", 0, 0, "Windows 10 Pro"},
      {"Windows Server 2022 Standard", 10, 20348, "Windows Server 2022 Standard"},
      {"Windows 7", 6, 7601, "Windows 7"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ProductName(c.registry, c.major, c.build), c.shown) << c.registry;
}

TEST(Modules, ExecutableFirstWithItsBuildId) {
  const auto modules = LoadedModules();
  ASSERT_FALSE(modules.empty());
  EXPECT_NE(modules[0].path.find("crashcore_tests"), std::string::npos) << modules[0].path;
  // regex_match covers the whole string: 40 lowercase hex digits, a 20-byte ID. A test binary
  // linked without a build ID, or with one of another length, fails here.
  EXPECT_TRUE(std::regex_match(modules[0].build_id, std::regex("[0-9a-f]{40}"))) << modules[0].build_id;
  bool libc = false;
  // Path and non-zero base must hold for the same module, so a libc listed without its load
  // address does not count.
  for (const Module& m : modules) libc = libc || (m.path.find("libc.so") != std::string::npos && m.base != 0);
  EXPECT_TRUE(libc);
}

}  // namespace
}  // namespace quorvel::crash
