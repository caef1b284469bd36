// What a screen reader gets from the Win32 port's windows, read as one reads
// them: through oleacc (AccessibleObjectFromWindow), the name, role and
// description of each control's client object and of the form. The
// controls stand for every kind the program's windows name: a box named by
// the button beside it, a box named by its label, a text box named by its
// heading, a page control's text boxes named by their tabs, a button and a
// check box named by their captions, a status line that is an alert, a
// dialog described by its message. The program's own windows are read the
// same way in tests/ui and tests/crash.
//
// The names, descriptions and roles the form layer adds are direct
// annotations. Where the system's annotation service refuses them (Wine's
// answers E_NOTIMPL), the table test checks what the proxies work out
// themselves, prints what they show instead of the rest and passes
// (support/oleacc_win32.h); docs/windows.md says what Wine shows.
//
// The alert's announcement is EVENT_SYSTEM_ALERT, heard by a hook of the
// test's own, as a screen reader hears it.
#include "forms/tapplication.h"
#include "forms/tbutton.h"
#include "forms/tcheckbox.h"
#include "forms/tedit.h"
#include "forms/tform.h"
#include "forms/tlabel.h"
#include "forms/tmemo.h"
#include "forms/tpagecontrol.h"
#include "forms/win32/native.h"
#include "support/oleacc_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace quorvel::forms::test {
namespace {

using quorvel::test::AccessibleRow;

TEST(Win32Accessibility, EveryControlAndTheDialogReadThroughOleacc) {
  TForm form(nullptr);
  form.SetCaption("Help");
  form.SetBorderStyle(bsDialog);
  form.SetClientSize(400, 400);
  form.SetAccessibleDescription("An error has occurred.");
  auto* minimum = new TEdit(&form);
  minimum->SetBounds(80, 9, 57, 21);
  minimum->SetAccessibleName("Minimum");
  auto* send = new TButton(&form);
  send->SetCaption("Send &Minimum");
  send->SetBounds(136, 8, 89, 25);
  auto* low_label = new TLabel(&form);
  low_label->SetCaption("Low:");
  low_label->SetBounds(48, 200, 23, 13);
  auto* low = new TEdit(&form);
  low->SetBounds(80, 201, 57, 21);
  low_label->SetFocusControl(low);
  // Two headings before the text box: the z-order rule alone would name it
  // after the second.
  auto* heading = new TLabel(&form);
  heading->SetCaption("COMPORT SETUP HELP");
  heading->SetBounds(152, 40, 174, 16);
  auto* other_heading = new TLabel(&form);
  other_heading->SetCaption("RECALIBRATION HELP");
  other_heading->SetBounds(152, 60, 164, 16);
  auto* memo = new TMemo(&form);
  memo->SetBounds(32, 80, 300, 60);
  memo->SetLines({"1. Click setup on the main screen."});
  heading->SetFocusControl(memo);
  auto* status = new TLabel(&form);
  status->SetBounds(32, 150, 300, 25);
  status->SetAlert(true);
  status->SetCaption("  Enter Alarm Settings First!");
  auto* copy = new TCheckBox(&form);
  copy->SetCaption("&Copy the report to the clipboard");
  copy->SetBounds(32, 230, 250, 17);
  auto* pages = new TPageControl(&form);
  pages->AddPage("&General", "Date and time");
  pages->AddPage("Call &stack", "");
  pages->SetBounds(32, 260, 300, 120);
  form.Show();
  Application->ProcessMessagesFor(std::chrono::milliseconds(50));

  const AccessibleRow kRows[] = {
      {"Minimum box", win32::Handle(minimum), L"Minimum", ROLE_SYSTEM_TEXT, true},
      {"Send Minimum", win32::Handle(send), L"Send Minimum", ROLE_SYSTEM_PUSHBUTTON},
      {"Low: label", win32::Handle(low_label), L"Low:", ROLE_SYSTEM_STATICTEXT},
      {"Low box", win32::Handle(low), L"Low", ROLE_SYSTEM_TEXT, true},
      {"help text box", win32::Handle(memo), L"COMPORT SETUP HELP", ROLE_SYSTEM_TEXT, true},
      {"status line", win32::Handle(status), L"  Enter Alarm Settings First!", ROLE_SYSTEM_ALERT},
      {"copy box", win32::Handle(copy), L"Copy the report to the clipboard", ROLE_SYSTEM_CHECKBUTTON},
      {"General box", win32::PageHandle(pages, 0), L"General", ROLE_SYSTEM_TEXT, true},
      {"Call stack box", win32::PageHandle(pages, 1), L"Call stack", ROLE_SYSTEM_TEXT, true},
      {"the form", win32::FormHandle(&form), L"Help", ROLE_SYSTEM_DIALOG, false, L"An error has occurred."},
  };
  quorvel::test::ReportNotShown(quorvel::test::CheckAccessibleTable(kRows));
  form.Hide();
}

// The alerts raised in this process, in the order raised: an out-of-context
// hook, whose events Windows queues to the thread that set it and hands to
// the callback as that thread processes its messages.
class AlertRecorder final {
public:
  struct Alert {
    HWND hwnd;
    LONG object;
    LONG child;
  };

  AlertRecorder() {
    recorder_ = this;
    hook_ = SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT, nullptr, &Record, GetCurrentProcessId(), 0,
                            WINEVENT_OUTOFCONTEXT);
  }
  ~AlertRecorder() {
    if (hook_ != nullptr) UnhookWinEvent(hook_);
    recorder_ = nullptr;
  }
  AlertRecorder(const AlertRecorder&) = delete;
  AlertRecorder& operator=(const AlertRecorder&) = delete;

  bool Hooked() const { return hook_ != nullptr; }

  // The alerts raised since the last call, up to a mark raised now on
  // `mark`: out-of-context events arrive in the order raised, so once the
  // mark is in, none raised before it is still to come (no waiting for
  // what does not come). Empty with `arrived` false where the mark never
  // comes (the messages are processed until it does, for 5 s at most).
  std::vector<Alert> Take(HWND mark, bool& arrived) {
    NotifyWinEvent(EVENT_SYSTEM_ALERT, mark, OBJID_CLIENT, CHILDID_SELF);
    arrived = false;
    for (int round = 0; round < 500 && !arrived; ++round) {
      Application->ProcessMessagesFor(std::chrono::milliseconds(10));
      for (std::size_t i = 0; i < seen_.size(); ++i) {
        if (seen_[i].hwnd != mark) continue;
        arrived = true;
        std::vector<Alert> before(seen_.begin(), seen_.begin() + static_cast<std::ptrdiff_t>(i));
        seen_.erase(seen_.begin(), seen_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return before;
      }
    }
    return {};
  }

private:
  static void CALLBACK Record(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
    if (recorder_ != nullptr && event == EVENT_SYSTEM_ALERT) recorder_->seen_.push_back({hwnd, object, child});
  }

  static inline AlertRecorder* recorder_ = nullptr;
  HWINEVENTHOOK hook_ = nullptr;
  std::vector<Alert> seen_;
};

TEST(Win32Accessibility, AnAlertLabelsNewMessageRaisesTheAlertEvent) {
  TForm form(nullptr);
  form.SetCaption("alerts");
  form.SetClientSize(300, 100);
  auto* status = new TLabel(&form);
  status->SetBounds(8, 8, 280, 20);
  status->SetAlert(true);
  auto* plain = new TLabel(&form);
  plain->SetBounds(8, 40, 280, 20);
  form.Show();
  Application->ProcessMessages();
  AlertRecorder recorder;
  ASSERT_TRUE(recorder.Hooked()) << "SetWinEventHook failed, error " << GetLastError();
  const HWND mark = win32::FormHandle(&form);

  struct Step {
    const char* what;
    TLabel* label;
    const char* caption;
    bool announced;
  };
  const Step kSteps[] = {
      {"the reminder", status, "  Enter Alarm Settings First!", true},
      {"the same reminder again", status, "  Enter Alarm Settings First!", true},
      {"cleared with a blank", status, " ", false},
      {"cleared", status, "", false},
      {"a label that is no alert", plain, "NOTE", false},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    step.label->SetCaption(step.caption);
    bool arrived = false;
    const std::vector<AlertRecorder::Alert> alerts = recorder.Take(mark, arrived);
    if (!arrived) {
      GTEST_SKIP() << "this system delivers no EVENT_SYSTEM_ALERT to an out-of-context hook of the process";
    }
    if (!step.announced) {
      EXPECT_TRUE(alerts.empty()) << alerts.size() << " alerts";
      continue;
    }
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].hwnd, win32::Handle(status));
    EXPECT_EQ(alerts[0].object, OBJID_CLIENT);
    EXPECT_EQ(alerts[0].child, CHILDID_SELF);
  }
  form.Hide();
}

}  // namespace
}  // namespace quorvel::forms::test
