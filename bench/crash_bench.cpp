// The crash reporter's two costs that a technician can feel: the time from an
// exception to the compact report dialog on screen (target: under 50 ms,
// the first report of a process included, whose symbolisation is slow), and
// the time to add a report to a full 32-report crash log (target: under
// 10 ms; it syncs to disk, so the figure depends on the file system).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>

#include <chrono>
#include <filesystem>
#include <string>

#include "crash/log/crashlog.h"
#include "crash/crashreporter.h"
#include "crash/reportdialog.h"
#include "crash/core/throwcapture.h"
#include "forms/dispatch.h"
#include "forms/tapplication.h"
#include "link/apdexception.h"

namespace {

namespace fs = std::filesystem;
using quorvel::crash::CrashReporter;
using quorvel::crash::CrashLog;
using quorvel::crash::LogFormat;
using Clock = std::chrono::steady_clock;

fs::path g_dir;

// A report of the size the program writes (about 14 KB): general part, 35
// frames, 90 modules.
std::string TypicalReport(int number) {
  std::string text = "General information\nDate and time: 2026-12-20 20:00:00.000 (UTC+0000)\n";
  text += "Exception class: EBadId\nMessage: ie_BadId - Specified comport doesn't exist\nNumber " +
          std::to_string(number) + "\n";
  for (int i = 0; i < 35; ++i) {
    text += "#" + std::to_string(i) + "  0x00005555deadbeef quorvel::ui::Tmain::SendClick at /src/ui/main.cpp:172\n";
  }
  for (int i = 0; i < 90; ++i) {
    text += "0x00007f0000000000  /usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6  build id "
            "0123456789abcdef0123456789abcdef01234567\n";
  }
  return text;
}

void BM_AppendToFull32ReportLog(benchmark::State& state) {
  const CrashLog log((g_dir / "append.elf").string());
  for (int i = 0; i < 32; ++i) log.Append(TypicalReport(i));
  int number = 32;
  for (auto _ : state) {
    if (!log.Append(TypicalReport(number++))) state.SkipWithError("log not writable");
  }
  state.counters["log_bytes"] = static_cast<double>(fs::file_size(g_dir / "append.elf"));
}
BENCHMARK(BM_AppendToFull32ReportLog)->Unit(benchmark::kMillisecond);

// What every throw of the process pays for the throw-site record: the
// unwinding that BM_CaptureStack measures alone, inside BM_ThrowAndCatch (a
// throw from ten frames down, caught at the top).
__attribute__((noinline)) void ThrowFrom(int depth) {
  if (depth == 0) throw quorvel::link::EBadId();
  ThrowFrom(depth - 1);
  benchmark::ClobberMemory();
}

void BM_ThrowAndCatch(benchmark::State& state) {
  for (auto _ : state) {
    try {
      ThrowFrom(10);
    } catch (const quorvel::link::EBadId& e) {
      benchmark::DoNotOptimize(&e);
    }
  }
}
BENCHMARK(BM_ThrowAndCatch);

__attribute__((noinline)) void CaptureFrom(int depth, quorvel::crash::RawStack& out) {
  if (depth == 0) {
    quorvel::crash::CaptureStack(out);
    return;
  }
  CaptureFrom(depth - 1, out);
  benchmark::ClobberMemory();
}

void BM_CaptureStack(benchmark::State& state) {
  quorvel::crash::RawStack stack;
  for (auto _ : state) {
    CaptureFrom(10, stack);
    benchmark::DoNotOptimize(stack.count);
  }
}
BENCHMARK(BM_CaptureStack);

// From the throw in an event handler to the dialog's first moment on screen;
// the dialog is then closed and the report logged, outside the timing.
void BM_ExceptionToCompactDialog(benchmark::State& state) {
  CrashReporter::SetLogPathForTesting((g_dir / "dialog.elf").string());
  Clock::time_point shown;
  CrashReporter::SetOnDialogShownForTesting([&](quorvel::crash::ReportDialog& dialog) {
    shown = Clock::now();
    dialog.OkButton->Click();
  });
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    quorvel::forms::Dispatch([](quorvel::forms::TObject*) { throw quorvel::link::EBadId(); }, nullptr);
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
  }
  CrashReporter::SetOnDialogShownForTesting({});
}
// The first report of the process (cold symboliser), then the later ones.
BENCHMARK(BM_ExceptionToCompactDialog)->Name("BM_ExceptionToCompactDialog/first")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExceptionToCompactDialog)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  CrashReporter::Install(argc, argv);
  std::string pattern = (fs::temp_directory_path() / "crash-bench-XXXXXX").string();
  g_dir = ::mkdtemp(pattern.data());
  int qt_argc = 1;
  quorvel::forms::TApplication application(qt_argc, argv);
  application.OnException = &CrashReporter::Report;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(g_dir);
  CrashReporter::Remove();
  return 0;
}
