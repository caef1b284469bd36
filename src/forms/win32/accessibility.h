#pragma once
// What the system's accessibility proxies (MSAA, and UI Automation on top of
// it) report for the program's windows, where their own rules do not fit:
// names for controls that have no label before them in z-order (an edit
// box's name is the static text created just before it), the dialog role for
// the forms other than the main form, the alert role for a status line.
//
// It uses direct annotation (oleacc's IAccPropServices): the proxies keep
// doing everything else (the text of an edit box, its caret, the states), so
// nothing is lost against the native controls' own support. The annotation
// service is a COM object: the GUI thread loads ole32, joins a
// single-threaded apartment and creates the service from the message
// loop's first round, once the main window is on screen (under Wine
// bringing COM and oleacc up takes a fifth of a second, which would
// otherwise keep the window from showing);
// what the windows asked for until then is applied in that round, before
// any input is handled. Where the service refuses (Wine's answers
// E_NOTIMPL), the proxies' own rules stand.

#include <windows.h>

#include <memory>
#include <string>
#include <unordered_map>

struct IAccPropServices;

namespace quorvel::forms::win32 {

// The roles the form layer gives; kStandard leaves the proxy's own.
enum class AccessibleRole { kStandard, kDialog, kAlert };

class AccessibilityAnnotations final {
public:
  AccessibilityAnnotations();
  ~AccessibilityAnnotations();
  AccessibilityAnnotations(const AccessibilityAnnotations&) = delete;
  AccessibilityAnnotations& operator=(const AccessibilityAnnotations&) = delete;

  // The name and description of hwnd's client object; an empty one clears
  // its annotation (the proxy's own comes back).
  void SetText(HWND hwnd, const std::wstring& name, const std::wstring& description);
  // The role of hwnd's client object.
  void SetRole(HWND hwnd, AccessibleRole role);
  // Every annotation of hwnd, as its window goes away.
  void Clear(HWND hwnd);

  // Brings the service up now and applies what is pending (the message
  // loop's first round does this by itself).
  void BringUp();

private:
  struct Com;
  struct Wanted {
    std::wstring name;
    std::wstring description;
    AccessibleRole role = AccessibleRole::kStandard;
  };

  void Apply(HWND hwnd, const Wanted& wanted);
  void Later();

  std::unique_ptr<Com> com_;
  std::unordered_map<HWND, Wanted> wanted_;
  bool up_ = false;
  bool queued_ = false;
  bool apartment_ = false;  // joined here, so left here
  IAccPropServices* service_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The application's annotations, nullptr without an application.
AccessibilityAnnotations* Annotations();

// Tells the accessibility clients that hwnd (an alert) has news.
void AnnounceAlert(HWND hwnd);

}  // namespace quorvel::forms::win32
