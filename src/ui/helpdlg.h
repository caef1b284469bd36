#pragma once
// THelp: the help window ("Help"): two framed, read-only instruction texts,
// how to choose the port and how to recalibrate. It handles no event of its
// own and closes by its close box.

#include <array>
#include <string_view>

#include "forms/tform.h"

namespace quorvel::forms {
class TBevel;
class TLabel;
class TMemo;
}  // namespace quorvel::forms

namespace quorvel::ui {

class THelp final : public forms::TForm {
public:
  // The two texts, one entry a line, exactly as shown (blanks kept).
  static const std::array<std::string_view, 10> kPortSetupText;
  static const std::array<std::string_view, 21> kRecalibrationText;

  explicit THelp(forms::TObject* owner);
  ~THelp() override;
  THelp(const THelp&) = delete;
  THelp& operator=(const THelp&) = delete;

  forms::TLabel* Label1 = nullptr;
  forms::TLabel* Label2 = nullptr;
  forms::TMemo* Memo1 = nullptr;
  forms::TMemo* Memo2 = nullptr;
  forms::TBevel* Bevel1 = nullptr;
  forms::TBevel* Bevel2 = nullptr;
};

extern THelp* Help;

}  // namespace quorvel::ui
