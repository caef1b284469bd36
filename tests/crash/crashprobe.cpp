// A small program that behaves like Quorvel where the crash reporter is
// concerned, for the tests that are about the process: exit codes, restart,
// the crash log next to the executable, start-up failure, fatal signals.
// It never opens a serial port (the one port it opens is a pseudo-terminal).
//
//   crashprobe startup-failure     windows fail to be created: report, exit 1
//   crashprobe restart MARKER ...  reports 4 times and restarts at the 4th
//                                  (copy box ticked); the instance that finds
//                                  MARKER is the new one: it writes
//                                  MARKER.child, says it runs and waits (with
//                                  "die" after MARKER it ends at once); an old
//                                  one not restarted prints the clipboard
//   crashprobe signal NAME         dies of SEGV, BUS, FPE, ILL or ABRT, or of
//                                  SEGV by stack overflow (STACK)
//   crashprobe threads N           N program threads fault at the same moment
//   crashprobe thread-stack [KIND] a program thread overflows its stack: the
//                                  probe's own in its body, or (KIND) the
//                                  first thread the program's own code
//                                  starts, at its start: "writer" (the
//                                  serial port's, on a pty, the second
//                                  one started), "holder-scan"
//                                  (a helper of the scan for other holders,
//                                  in a fake /proc under work/; exit 3 where
//                                  the scan takes no helpers), "symboliser"
//                                  (a report's call stack)
//   crashprobe wait READY          writes READY and waits, with idle threads,
//                                  for a signal from outside
//   crashprobe copied              one report, its copy box ticked, OK; then
//                                  prints the clipboard's text
//   crashprobe headless N TAG      N reports without a GUI (logged only)
//   crashprobe uncaught            an exception leaves main()
//   crashprobe show N              N reports whose dialogs wait for a person
//                                  (to look at the dialog on a display)
// Dialogs are otherwise answered by pressing OK (Restart at the 4th in
// restart mode).
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include "crash/crashreporter.h"
#include "crash/core/report.h"
#include "crash/core/restart.h"
#include "crash/reportdialog.h"
#include "app/startup.h"
#include "forms/dispatch.h"
#include "forms/tapplication.h"
#include "forms/tcheckbox.h"
#include "link/apdcomport.h"
#include "link/apdexception.h"
#include "link/devicefacts.h"
#include "link/posixsystem.h"
#include "sys/exception.h"
#include "sys/programthread.h"
#include "ui/main.h"
#include "forms/qt/native.h"
#include "support/ptypair.h"

namespace {

using quorvel::crash::CrashReporter;
using quorvel::crash::ReportDialog;

int StartupFailure(int& argc, char** argv) {
  // As RunProgram makes it.
  quorvel::app::Program program(argc, argv, &CrashReporter::Report, &CrashReporter::ReportEnding);
  CrashReporter::SetOnDialogShownForTesting([](ReportDialog& dialog) {
    int visible = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) visible += w->isVisible() && w != quorvel::forms::qt::Window(&dialog) ? 1 : 0;
    std::printf("other windows visible at the report: %d\n", visible);
    const std::string message = dialog.MessageLabel->Caption();
    std::printf("header: %s\n", message.substr(0, message.find('\n')).c_str());
    std::fflush(stdout);
    dialog.OkButton->Click();
  });
  const bool created = program.CreateWindows([](quorvel::forms::TApplication& application) {
    quorvel::ui::main = application.CreateForm<quorvel::ui::Tmain>();
    throw quorvel::sys::Exception("window creation failed");
  });
  return created ? 0 : 1;
}

void WriteChildFacts(const std::string& marker, int argc, char** argv) {
  std::ostringstream out;  // the file is opened after the descriptors are listed
  out << "pid " << ::getpid() << "\n";
  char cwd[4096] = {};
  out << "cwd " << (::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?") << "\n";
  out << "argv";
  for (int i = 1; i < argc; ++i) out << " [" << argv[i] << "]";
  out << "\nfds";
  DIR* dir = ::opendir("/proc/self/fd");
  const int own = dir != nullptr ? ::dirfd(dir) : -1;
  while (dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
    out << " " << entry->d_name;
  }
  if (dir != nullptr) ::closedir(dir);
  out << "\n";
  std::ofstream(marker + ".child.tmp") << out.str();
  std::rename((marker + ".child.tmp").c_str(), (marker + ".child").c_str());
}

int Restart(int& argc, char** argv) {
  const std::string marker = argv[2];
  std::ofstream(marker) << "restart requested\n";
  // A descriptor without close-on-exec, as a careless port would leave one.
  if (::open("/dev/null", O_RDONLY) < 0) return 4;
  CrashReporter::SetBeforeRestart([marker] { std::ofstream(marker + ".released") << "port released\n"; });
  // The new instance must start where this one started, not here.
  if (::chdir("/") != 0) return 4;
  quorvel::forms::TApplication application(argc, argv);
  application.OnException = &CrashReporter::Report;
  CrashReporter::SetOnDialogShownForTesting([](ReportDialog& dialog) {
    if (dialog.RestartButton->Visible()) {
      dialog.CopyBox->SetChecked(true);
      dialog.RestartButton->Click();
    } else {
      dialog.OkButton->Click();
    }
  });
  for (int i = 0; i < 4; ++i) {
    quorvel::forms::Dispatch([](quorvel::forms::TObject*) { throw quorvel::link::EBadId(); }, nullptr);
  }
  // Not restarted: what the technician has on the clipboard.
  std::fputs(QGuiApplication::clipboard()->text().toStdString().c_str(), stdout);
  return 3;
}

// In C++ a division by zero is undefined and may be compiled away: the
// processor's own division instruction it is.
int DivideByZero(int divisor) {
#if defined(__x86_64__)
  int quotient = 1;
  asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(divisor) : "edx");
  return quotient;
#else
  return std::raise(SIGFPE) + divisor;
#endif
}

// Recursion without end: the stack runs out (the report then runs on the
// alternate signal stack).
__attribute__((noinline)) int Recurse(int depth) {
  volatile char frame[256];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return frame[0];  // never: the stack ends first
  return Recurse(depth + 1) + frame[0];
}

int Signal(const std::string& name) {
  if (name == "STACK") return Recurse(0);
  if (name == "SEGV") {
    // A page that may not be touched (not null, which a sanitizer would catch first).
    auto* page = static_cast<volatile int*>(
        ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    page[0] = 1;
  }
  if (name == "FPE") return DivideByZero(0);
  if (name == "ILL") __builtin_trap();
  if (name == "ABRT") std::abort();
  if (name == "BUS") {
    // A mapping past the end of an empty file.
    char path[] = "/tmp/crashprobe-bus-XXXXXX";
    const int fd = ::mkstemp(path);
    ::unlink(path);
    auto* page = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    return page[0];
  }
  return 2;
}

// Threads started as the program starts its own (the serial port's writer).
std::thread ProgramThread(std::function<void()> body) { return quorvel::sys::StartProgramThread(std::move(body)); }

void TouchForbiddenPage() {
  auto* page = static_cast<volatile int*>(::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  page[0] = 1;
}

int Threads(int count) {
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.push_back(ProgramThread([&ready, count] {
      ready.fetch_add(1);
      while (ready.load() < count) {
      }
      TouchForbiddenPage();
    }));
  }
  for (std::thread& t : threads) t.join();
  return 2;
}

// The crash reporter's start hook, and then, once armed, a stack overflow:
// the next program thread to start overflows its stack at its start, on
// whatever the reporter's hook gave it.
void (*g_reporter_started)() noexcept = nullptr;
std::atomic<bool> g_overflow_armed{false};

void StartedThenOverflow() noexcept {
  if (g_reporter_started != nullptr) g_reporter_started();
  if (g_overflow_armed.exchange(false)) Recurse(0);
}

void ArmOverflowAtNextThreadStart() {
  const quorvel::sys::ThreadHooks reporter = quorvel::sys::CurrentThreadHooks();
  g_reporter_started = reporter.started;
  quorvel::sys::SetThreadHooks({&StartedThenOverflow, reporter.ending});
  g_overflow_armed.store(true);
}

// The port's writer: the first send opens the port (a pty) and starts it.
// No other process is looked at (an empty fake /proc), so the scan for
// other holders takes no helpers. The port is opened and closed once first,
// so the writer that overflows runs on the stack an ended thread left.
int WriterOverflows() {
  const quorvel::test::PtyPair pty;
  ::mkdir("proc", 0755);
  ::mkdir("lock", 0755);
  quorvel::link::PosixPaths paths = quorvel::link::CurrentPosixPaths();
  paths.proc = "proc";
  paths.lock_dir = "lock";
  quorvel::link::SetPosixPathsForTesting(paths);
  quorvel::link::SetDeviceNameForTesting([&pty](std::uint16_t) { return pty.SlavePath(); });
  {
    quorvel::link::TApdComPort earlier;
    earlier.SendFrame("\x02" "0\x03");
  }
  quorvel::link::TApdComPort comms;
  ArmOverflowAtNextThreadStart();
  comms.SendFrame("\x02" "0\x03");
  return 2;
}

// A helper of the scan for other holders: a fake /proc of processes that
// each hold /dev/null only, enough of them that the scan shares them out.
int HolderScanHelperOverflows() {
  if (std::thread::hardware_concurrency() < 2) return 3;  // the scan takes no helpers
  constexpr int kProcesses = 4000;
  ::mkdir("proc", 0755);
  for (int pid = 1; pid <= kProcesses; ++pid) {
    const std::string folder = "proc/" + std::to_string(pid);
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/fd").c_str(), 0755);
    if (::symlink("/bin/true", (folder + "/exe").c_str()) != 0) return 4;
    for (const char* fd : {"/fd/0", "/fd/1", "/fd/2"}) {
      if (::symlink("/dev/null", (folder + fd).c_str()) != 0) return 4;
    }
  }
  struct stat zero {};
  if (::stat("/dev/zero", &zero) != 0) return 4;
  ArmOverflowAtNextThreadStart();
  quorvel::link::OtherProcessHolding("proc", zero.st_rdev);
  return 2;
}

// The worker that symbolises a report's call stack.
int SymboliserOverflows() {
  quorvel::crash::Report report(std::make_exception_ptr(quorvel::sys::Exception("symbolised")),
                                quorvel::crash::ApplicationFacts{}, false);
  ArmOverflowAtNextThreadStart();
  report.StartCallStack();
  std::fputs(report.CallStack().c_str(), stdout);
  return 2;
}

int ThreadStack(const std::string& kind) {
  if (kind == "writer") return WriterOverflows();
  if (kind == "holder-scan") return HolderScanHelperOverflows();
  if (kind == "symboliser") return SymboliserOverflows();
  if (!kind.empty()) return 2;
  std::thread thread = ProgramThread([] { Recurse(0); });
  thread.join();
  return 2;
}

int Wait(const std::string& ready) {
  // Idle threads, as a GUI program has: a signal sent to the process may
  // reach any of them.
  std::vector<std::thread> idle;
  for (int i = 0; i < 3; ++i) idle.push_back(ProgramThread([] { ::pause(); }));
  std::ofstream(ready + ".tmp") << "waiting\n";
  std::rename((ready + ".tmp").c_str(), ready.c_str());
  for (;;) ::pause();
}

int Copied(int& argc, char** argv) {
  quorvel::forms::TApplication application(argc, argv);
  application.OnException = &CrashReporter::Report;
  CrashReporter::SetOnDialogShownForTesting([](ReportDialog& dialog) {
    dialog.CopyBox->SetChecked(true);
    dialog.OkButton->Click();
  });
  quorvel::forms::Dispatch([](quorvel::forms::TObject*) { throw quorvel::link::EBadId(); }, nullptr);
  std::fputs(QGuiApplication::clipboard()->text().toStdString().c_str(), stdout);
  return 0;
}

int Show(int& argc, char** argv, int count) {
  quorvel::forms::TApplication application(argc, argv);
  application.OnException = &CrashReporter::Report;
  for (int i = 0; i < count; ++i) {
    quorvel::forms::Dispatch([](quorvel::forms::TObject*) { throw quorvel::link::EBadId(); }, nullptr);
  }
  return 0;
}

int Headless(int count, const std::string& tag) {
  for (int i = 0; i < count; ++i) {
    CrashReporter::Report(std::make_exception_ptr(quorvel::sys::Exception(tag + " " + std::to_string(i))));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::string mode = argc > 1 ? argv[1] : "";
  // The new instance of a restart looks at what it inherited before the
  // reporter opens descriptors of its own.
  if (mode == "restart" && argc > 2 && ::access(argv[2], F_OK) == 0) {
    WriteChildFacts(argv[2], argc, argv);
    // "die": a new instance that fails at its start, before its window.
    if (argc > 3 && std::string(argv[3]) == "die") return 7;
    // As the program does once its main window is shown.
    quorvel::crash::RestartPlan::TakeReadyHandOver();
    quorvel::crash::RestartPlan::ReportReady();
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  CrashReporter::Install(argc, argv);
  int result = 2;
  if (mode == "startup-failure") result = StartupFailure(argc, argv);
  if (mode == "restart" && argc > 2) result = Restart(argc, argv);
  if (mode == "signal" && argc > 2) result = Signal(argv[2]);
  if (mode == "threads" && argc > 2) result = Threads(std::atoi(argv[2]));
  if (mode == "thread-stack") result = ThreadStack(argc > 2 ? argv[2] : "");
  if (mode == "wait" && argc > 2) result = Wait(argv[2]);
  if (mode == "copied") result = Copied(argc, argv);
  if (mode == "uncaught") throw quorvel::sys::Exception("left the main block");
  if (mode == "show" && argc > 2) result = Show(argc, argv, std::atoi(argv[2]));
  if (mode == "headless" && argc > 3) result = Headless(std::atoi(argv[2]), argv[3]);
  CrashReporter::Remove();
  return result;
}
