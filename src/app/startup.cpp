#include "app/startup.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "app/endsignals.h"
#include "app/fontconfiguration.h"
#include "crash/crashreporter.h"
#include "forms/display.h"
#include "forms/tapplication.h"
#include "link/apdcomport.h"
#include "link/timerperiod.h"
#include "ui/alarmdlg.h"
#include "ui/alarmhelpdlg.h"
#include "ui/commsdlg.h"
#include "ui/helpdlg.h"
#include "ui/main.h"
#include "ui/programstate.h"
#include "ui/wait_u.h"

namespace quorvel::app {

namespace {

void ClearWindowGlobals() {
  ui::frmWait = nullptr;
  ui::alarmhelp = nullptr;
  ui::alarms = nullptr;
  ui::Help = nullptr;
  ui::comsetup = nullptr;
  ui::main = nullptr;
}

// fontconfig's configuration first: the application's font database reads
// it once, when it is first used.
std::unique_ptr<forms::TApplication> MakeApplication(int& argc, char** argv) {
  UsePrivateFontConfiguration();
  return std::make_unique<forms::TApplication>(argc, argv);
}

}  // namespace

Program::Program(int& argc, char** argv, Reporter report, Reporter report_ending)
    : report_(std::move(report)),
      report_ending_(report_ending ? std::move(report_ending) : report_),
      application_(MakeApplication(argc, argv)) {
  application_->OnException = report_;
  application_->SetIcon("MAINICON");
  timer_period_ = std::make_unique<link::TimerPeriod>();
}

Program::~Program() {
  DestroyWindows();
  timer_period_.reset();
  application_.reset();
}

void Program::CreateTheWindows(forms::TApplication& application) {
  ui::main = application.CreateForm<ui::Tmain>();
  ui::comsetup = application.CreateForm<ui::Tcomsetup>();
  ui::Help = application.CreateForm<ui::THelp>();
  ui::alarms = application.CreateForm<ui::Talarms>();
  ui::alarmhelp = application.CreateForm<ui::Talarmhelp>();
  ui::frmWait = application.CreateForm<ui::TfrmWait>();
}

bool Program::CreateWindows(const WindowCreation& create) {
  try {
    create(*application_);
    return true;
  } catch (...) {
    // The main block's failure: reported like any other, then the program
    // ends without having shown a window.
    report_ending_(std::current_exception());
  }
  DestroyWindows();
  return false;
}

int Program::Run() { return application_->Run(); }

void Program::DestroyWindows() {
  application_->DestroyForms();
  ClearWindowGlobals();
}

int RunProgram(int& argc, char** argv) {
  // Nothing to show the windows on (started over ssh, from a text console):
  // said in one line, before the window system's library would abort.
  if (const std::string why = forms::NoDisplayReason(); !why.empty()) {
    const std::string name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "quorvel";
    std::fprintf(stderr, "%s: no display to open its windows on (%s)\n", name.c_str(), why.c_str());
    return 1;
  }
  Program program(argc, argv, &crash::CrashReporter::Report, &crash::CrashReporter::ReportEnding);
  // A restart ends this process at once, without destroying the windows:
  // give the port back first, so the new instance can open it.
  crash::CrashReporter::SetBeforeRestart([] {
    if (ui::main != nullptr && ui::main->comms->Open()) ui::main->comms->SetOpen(false);
  });
  crash::CrashReporter::SetProgramState(&ui::DescribeProgramState);
  program.Application().OnStarted = &crash::CrashReporter::ProgramStarted;
  // From here SIGTERM, SIGHUP and SIGINT end the program as File > Exit does.
  EndOnSignals();
  if (!program.CreateWindows()) return 1;
  try {
    program.Run();
  } catch (...) {
    // An exception that escapes the main block (handlers have their own
    // hand-over): reported, then the program ends with exit code 1.
    crash::CrashReporter::ReportEnding(std::current_exception());
    return 1;
  }
  program.DestroyWindows();
  crash::CrashReporter::SetBeforeRestart({});
  crash::CrashReporter::SetProgramState({});
  return 0;
}

}  // namespace quorvel::app
