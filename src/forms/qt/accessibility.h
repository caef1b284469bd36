#pragma once
// What Qt's accessibility reports for the form layer's widgets where Qt's own
// interfaces do not fit. Internal to src/forms/qt.
//
// - A form's window: Qt sees a plain widget ("filler"); here it is a frame
//   for the application's main form and a dialog for every other one, with
//   the modal state while the form is shown modally.
// - An alert label (TLabel::SetAlert): an alert whose name is its text. Its
//   announcement is Qt's Alert event plus the name change (AT-SPI carries
//   no Alert event; a screen reader learns of the message from the alert's
//   new name).
// - A decoration (a bevel): an unnamed filler, passed over.
// Names, descriptions and label links go through QWidget and QLabel
// themselves (setAccessibleName, setBuddy).

class QLabel;
class QWidget;

namespace quorvel::forms::qt {

// Call once the widget is what it will be reported as (a form's window
// tagged, a label marked): an interface Qt made for it before is dropped, so
// the next one asked for is ours.
void RefreshAccessible(QWidget* widget);

void MarkAlert(QLabel* label, bool alert);
void MarkDecoration(QWidget* widget);

// A new message on an alert label. name_changed_sent: Qt has already
// reported the text's change (QLabel does when the text differs).
void AnnounceAlert(QLabel* label, bool name_changed_sent);

// The modal state of a form's window changed.
void NotifyModalChanged(QWidget* window);

}  // namespace quorvel::forms::qt
