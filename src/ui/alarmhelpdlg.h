#pragma once
// Talarmhelp: the alarm help window ("Alarm Help"), a fixed read-only text
// with the alarm procedure and two worked examples. It has no button and no
// handler; it closes by its close box.

#include <array>
#include <string_view>

#include "forms/tform.h"

namespace quorvel::forms {
class TMemo;
}  // namespace quorvel::forms

namespace quorvel::ui {

class Talarmhelp final : public forms::TForm {
public:
  // The text, one entry a line, exactly as shown (blanks kept).
  static const std::array<std::string_view, 37> kText;

  explicit Talarmhelp(forms::TObject* owner);
  ~Talarmhelp() override;
  Talarmhelp(const Talarmhelp&) = delete;
  Talarmhelp& operator=(const Talarmhelp&) = delete;

  forms::TMemo* Memo1 = nullptr;
};

extern Talarmhelp* alarmhelp;

}  // namespace quorvel::ui
