#include "forms/win32/accessibility.h"

#include "forms/tapplication.h"
#include "forms/win32/impl.h"

#include <objbase.h>
// The property and class identifiers are defined in this file.
#include <initguid.h>
#include <oleacc.h>

namespace quorvel::forms::win32 {

AccessibilityAnnotations::AccessibilityAnnotations() {
  // S_FALSE: the thread had joined one already; it is left once either way.
  const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  apartment_ = SUCCEEDED(joined);
}

AccessibilityAnnotations::~AccessibilityAnnotations() {
  if (service_ != nullptr) service_->Release();
  if (apartment_) CoUninitialize();
}

IAccPropServices* AccessibilityAnnotations::Service() {
  if (!asked_) {
    asked_ = true;
    void* service = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                   &service))) {
      service_ = static_cast<IAccPropServices*>(service);
    }
  }
  return service_;
}

bool AccessibilityAnnotations::SetText(HWND hwnd, const std::wstring& name, const std::wstring& description) {
  IAccPropServices* service = Service();
  if (service == nullptr || hwnd == nullptr) return false;
  bool done = true;
  const struct {
    const MSAAPROPID& property;
    const std::wstring& value;
  } kTexts[] = {{PROPID_ACC_NAME, name}, {PROPID_ACC_DESCRIPTION, description}};
  for (const auto& text : kTexts) {
    const HRESULT result =
        text.value.empty()
            ? service->ClearHwndProps(hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &text.property, 1)
            : service->SetHwndPropStr(hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, text.property,
                                      text.value.c_str());
    done = done && SUCCEEDED(result);
  }
  return done;
}

bool AccessibilityAnnotations::SetRole(HWND hwnd, AccessibleRole role) {
  IAccPropServices* service = Service();
  if (service == nullptr || hwnd == nullptr) return false;
  if (role == AccessibleRole::kStandard) {
    return SUCCEEDED(service->ClearHwndProps(hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                             &PROPID_ACC_ROLE, 1));
  }
  VARIANT value{};  // VT_EMPTY
  value.vt = VT_I4;
  value.lVal = role == AccessibleRole::kDialog ? ROLE_SYSTEM_DIALOG : ROLE_SYSTEM_ALERT;
  return SUCCEEDED(
      service->SetHwndProp(hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_ROLE, value));
}

void AccessibilityAnnotations::Clear(HWND hwnd) {
  if (service_ == nullptr || hwnd == nullptr) return;  // nothing was annotated
  const MSAAPROPID kProperties[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION, PROPID_ACC_ROLE};
  service_->ClearHwndProps(hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kProperties,
                           static_cast<int>(std::size(kProperties)));
}

AccessibilityAnnotations* Annotations() {
  if (Application == nullptr) return nullptr;
  return Application->Native().annotations.get();
}

void AnnounceAlert(HWND hwnd) {
  NotifyWinEvent(EVENT_SYSTEM_ALERT, hwnd, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace quorvel::forms::win32
