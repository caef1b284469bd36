#include "forms/win32/accessibility.h"

#include "forms/guithread.h"
#include "forms/tapplication.h"
#include "forms/win32/impl.h"

#include <objbase.h>
// The property and class identifiers are defined in this file.
#include <initguid.h>
#include <oleacc.h>

#include <iterator>

namespace quorvel::forms::win32 {
namespace {

constexpr DWORD kClient = static_cast<DWORD>(OBJID_CLIENT);

template <class Function>
Function* Entry(HMODULE module, const char* name) {
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

// COM from the system's ole32.dll, loaded when the service is brought up
// (not imported: a program start without it is a program start without
// loading ole32 and what it needs).
struct AccessibilityAnnotations::Com {
  HMODULE module = nullptr;
  decltype(CoInitializeEx)* initialize = nullptr;
  decltype(CoCreateInstance)* create = nullptr;
  decltype(CoUninitialize)* uninitialize = nullptr;

  bool Load() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    module = LoadLibraryW((std::wstring(folder, length) + L"\\ole32.dll").c_str());
    if (module == nullptr) return false;
    initialize = Entry<decltype(CoInitializeEx)>(module, "CoInitializeEx");
    create = Entry<decltype(CoCreateInstance)>(module, "CoCreateInstance");
    uninitialize = Entry<decltype(CoUninitialize)>(module, "CoUninitialize");
    return initialize != nullptr && create != nullptr && uninitialize != nullptr;
  }
};

AccessibilityAnnotations::AccessibilityAnnotations() = default;

AccessibilityAnnotations::~AccessibilityAnnotations() {
  if (service_ != nullptr) service_->Release();
  if (apartment_) com_->uninitialize();
  // ole32 stays loaded: COM may still hold threads or objects of its own.
}

void AccessibilityAnnotations::SetText(HWND hwnd, const std::wstring& name, const std::wstring& description) {
  if (hwnd == nullptr) return;
  Wanted& wanted = wanted_[hwnd];
  wanted.name = name;
  wanted.description = description;
  if (up_) {
    Apply(hwnd, wanted);
  } else {
    Later();
  }
}

void AccessibilityAnnotations::SetRole(HWND hwnd, AccessibleRole role) {
  if (hwnd == nullptr) return;
  Wanted& wanted = wanted_[hwnd];
  wanted.role = role;
  if (up_) {
    Apply(hwnd, wanted);
  } else {
    Later();
  }
}

void AccessibilityAnnotations::Clear(HWND hwnd) {
  wanted_.erase(hwnd);
  if (service_ == nullptr || hwnd == nullptr) return;
  const MSAAPROPID kProperties[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION, PROPID_ACC_ROLE};
  service_->ClearHwndProps(hwnd, kClient, CHILDID_SELF, kProperties, static_cast<int>(std::size(kProperties)));
}

void AccessibilityAnnotations::Later() {
  if (queued_) return;
  queued_ = true;
  // Run by the loop after the main window's showing; not at all once the
  // application is gone.
  std::weak_ptr<bool> alive = alive_;
  const bool posted = Queue([this, alive] {
    if (!alive.expired()) BringUp();
  });
  if (!posted) BringUp();
}

void AccessibilityAnnotations::BringUp() {
  if (up_) return;
  up_ = true;
  com_ = std::make_unique<Com>();
  if (!com_->Load()) return;
  // S_FALSE: the thread had joined one already; it is left once either way.
  apartment_ = SUCCEEDED(com_->initialize(nullptr, COINIT_APARTMENTTHREADED));
  void* service = nullptr;
  if (SUCCEEDED(com_->create(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                             &service))) {
    service_ = static_cast<IAccPropServices*>(service);
  }
  for (const auto& [hwnd, wanted] : wanted_) {
    if (IsWindow(hwnd)) Apply(hwnd, wanted);
  }
}

void AccessibilityAnnotations::Apply(HWND hwnd, const Wanted& wanted) {
  if (service_ == nullptr) return;
  const struct {
    const MSAAPROPID& property;
    const std::wstring& value;
  } kTexts[] = {{PROPID_ACC_NAME, wanted.name}, {PROPID_ACC_DESCRIPTION, wanted.description}};
  for (const auto& text : kTexts) {
    if (text.value.empty()) {
      service_->ClearHwndProps(hwnd, kClient, CHILDID_SELF, &text.property, 1);
    } else {
      service_->SetHwndPropStr(hwnd, kClient, CHILDID_SELF, text.property, text.value.c_str());
    }
  }
  if (wanted.role == AccessibleRole::kStandard) {
    service_->ClearHwndProps(hwnd, kClient, CHILDID_SELF, &PROPID_ACC_ROLE, 1);
    return;
  }
  VARIANT role{};  // VT_EMPTY
  role.vt = VT_I4;
  role.lVal = wanted.role == AccessibleRole::kDialog ? ROLE_SYSTEM_DIALOG : ROLE_SYSTEM_ALERT;
  service_->SetHwndProp(hwnd, kClient, CHILDID_SELF, PROPID_ACC_ROLE, role);
}

AccessibilityAnnotations* Annotations() {
  if (Application == nullptr) return nullptr;
  return Application->Native().annotations.get();
}

void AnnounceAlert(HWND hwnd) {
  NotifyWinEvent(EVENT_SYSTEM_ALERT, hwnd, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace quorvel::forms::win32
