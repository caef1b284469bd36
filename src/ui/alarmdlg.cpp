#include "ui/alarmdlg.h"

namespace quorvel::ui {

std::int32_t AlarmNumber = 0;
std::int32_t AlarmAction = 0;
std::int32_t AlarmsEntered = 0;
Talarms* alarms = nullptr;

Talarms::Talarms(forms::TObject* owner) : forms::TForm(owner) {}
Talarms::~Talarms() = default;

void Talarms::Button1Click(forms::TObject* /*Sender*/) {}
void Talarms::AlarmHelp1Click(forms::TObject* /*Sender*/) {}

}  // namespace quorvel::ui
