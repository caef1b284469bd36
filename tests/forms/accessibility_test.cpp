// What the Qt port tells assistive technology: the names, descriptions and
// label links the form layer gives controls, the roles and modal state of
// the forms, and the announcement of an alert label's message.
#include "forms/tapplication.h"
#include "forms/tbevel.h"
#include "forms/tedit.h"
#include "forms/tlabel.h"
#include "forms/tmemo.h"
#include "forms/tpagecontrol.h"
#include "testsupport.h"
#include "support/qtwidgets.h"

#include <QAccessible>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::forms {
namespace {

QAccessibleInterface* Accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

std::string NameOf(QObject* object) { return Accessible(object)->text(QAccessible::Name).toStdString(); }

// The objects that label `object`, as Qt reports the relation.
std::vector<QObject*> LabelsOf(QObject* object) {
  std::vector<QObject*> labels;
  // Asks Qt for the label relations alone; each pair holds the interface at the other end, whose
  // object is the labelling widget.
  for (const auto& [iface, relation] : Accessible(object)->relations(QAccessible::Label)) {
    labels.push_back(iface->object());
  }
  return labels;
}

// A control's own name comes first, then the caption of the label linked to it by SetFocusControl,
// and a control with neither has an empty name. The caption loses its closing colon on the way:
// "Low:" names the box "Low", while "COMPORT SETUP HELP" is taken as it stands.
TEST(Accessibility, ControlsTakeTheirOwnNameOrTheirLabelsCaption) {
  TForm form(nullptr);
  auto* plain = new TEdit(&form);
  auto* named = new TEdit(&form);
  named->SetAccessibleName("Minimum");
  named->SetAccessibleDescription("the display value for the minimum input");
  auto* label = new TLabel(&form);
  label->SetCaption("Low:");
  auto* labelled = new TEdit(&form);
  label->SetFocusControl(labelled);
  auto* heading = new TLabel(&form);
  heading->SetCaption("COMPORT SETUP HELP");
  auto* memo = new TMemo(&form);
  memo->SetLines({"1. Click setup on the main screen."});
  heading->SetFocusControl(memo);

  EXPECT_EQ(NameOf(qtw::W(plain)), "");
  EXPECT_EQ(NameOf(qtw::W(named)), "Minimum");
  EXPECT_EQ(Accessible(qtw::W(named))->text(QAccessible::Description).toStdString(),
            "the display value for the minimum input");
  EXPECT_EQ(NameOf(qtw::W(labelled)), "Low");
  // The link is reported as a relation as well as a name, so a reader can find the label widget
  // itself.
  EXPECT_EQ(LabelsOf(qtw::W(labelled)), std::vector<QObject*>{qtw::W(label)});
  EXPECT_EQ(NameOf(qtw::W(memo)), "COMPORT SETUP HELP");
  EXPECT_EQ(LabelsOf(qtw::W(memo)), std::vector<QObject*>{qtw::W(heading)});
  // The labels themselves say what they show, nothing changed on screen.
  EXPECT_EQ(NameOf(qtw::W(label)), "Low:");
  EXPECT_EQ(qtw::W(label)->text().toStdString(), "Low:");

  // The name follows the label's caption; a name of its own wins.
  label->SetCaption("Lower:");
  EXPECT_EQ(NameOf(qtw::W(labelled)), "Lower");
  labelled->SetAccessibleName("Low box");
  EXPECT_EQ(NameOf(qtw::W(labelled)), "Low box");
  // An empty name means no name of its own, so the label's caption counts again, and in its
  // present form: "Lower", not the earlier "Low".
  labelled->SetAccessibleName("");
  EXPECT_EQ(NameOf(qtw::W(labelled)), "Lower");
}

// The '&' in a tab caption marks its mnemonic letter and must not be read out: "Call &stack" names
// the text box "Call stack", while the tab text itself keeps the '&'.
TEST(Accessibility, APageControlsTextBoxesAreNamedAfterTheirTabs) {
  TForm form(nullptr);
  auto* pages = new TPageControl(&form);
  const struct {
    const char* caption;
    const char* name;
  } kPages[] = {{"&General", "General"}, {"Call &stack", "Call stack"}, {"Modules", "Modules"}};
  for (const auto& page : kPages) pages->AddPage(page.caption, "text of the page");
  auto* tabs = static_cast<QTabWidget*>(qtw::W(pages));
  // Guards the loop below, which uses the tab index to look into kPages.
  ASSERT_EQ(tabs->count(), static_cast<int>(std::size(kPages)));
  for (int i = 0; i < tabs->count(); ++i) {
    SCOPED_TRACE(kPages[i].caption);
    EXPECT_EQ(NameOf(tabs->widget(i)), kPages[i].name);
    EXPECT_EQ(Accessible(tabs->widget(i))->role(), QAccessible::EditableText);
    // The tab shows its caption as before.
    EXPECT_EQ(tabs->tabText(i).toStdString(), kPages[i].caption);
  }
}

TEST(Accessibility, AFormsDescriptionIsReadAfterItsTitle) {
  TForm dialog(nullptr);
  dialog.SetBorderStyle(bsDialog);
  dialog.SetCaption("quorvel - error");
  const std::string message = "An error has occurred. The program goes on.\n\nport failed";
  dialog.SetAccessibleDescription(message);
  EXPECT_EQ(NameOf(qtw::W(dialog)), "quorvel - error");
  EXPECT_EQ(Accessible(qtw::W(dialog))->text(QAccessible::Description).toStdString(), message);
  // An empty text takes the description away again; the earlier message must not linger.
  dialog.SetAccessibleDescription("");
  EXPECT_EQ(Accessible(qtw::W(dialog))->text(QAccessible::Description).toStdString(), "");
}

TEST(Accessibility, TheMainFormIsAFrameTheOthersDialogsModalWhileShownModally) {
  // Comes from the test program, not from this test; the form is only looked at here.
  TForm* main_form = Application->MainForm();
  ASSERT_NE(main_form, nullptr) << "the test program makes a main form";
  TForm dialog(nullptr);
  dialog.SetBorderStyle(bsDialog);
  dialog.SetCaption("Comport Setup");

  EXPECT_EQ(Accessible(qtw::W(main_form))->role(), QAccessible::Window);
  EXPECT_EQ(Accessible(qtw::W(dialog))->role(), QAccessible::Dialog);
  EXPECT_EQ(NameOf(qtw::W(dialog)), "Comport Setup");
  EXPECT_FALSE(Accessible(qtw::W(dialog))->state().modal);

  bool modal_while_shown = false;
  // Armed before ShowModal, which does not return until the dialog is closed. The timer fires
  // inside the showing, samples the modal state there, and its Close lets ShowModal return.
  QTimer::singleShot(0, qtw::App(), [&] {
    modal_while_shown = Accessible(qtw::W(dialog))->state().modal;
    dialog.Close();
  });
  dialog.ShowModal();
  EXPECT_TRUE(modal_while_shown);
  // The modal state belongs to the showing, not to the form, so it has to be gone afterwards.
  EXPECT_FALSE(Accessible(qtw::W(dialog))->state().modal);

  // Shown but not modally: no modal state.
  ASSERT_TRUE(test::ShowActive(&dialog));
  EXPECT_FALSE(Accessible(qtw::W(dialog))->state().modal);
  dialog.Hide();
}

// The announcement itself goes to the platform only while a screen reader
// listens: the AT-SPI test of the program (tests/e2e) hears it.
TEST(Accessibility, AnAlertLabelIsAnAlertNamedByWhatItShows) {
  TForm form(nullptr);
  auto* status = new TLabel(&form);
  auto* note = new TLabel(&form);
  note->SetCaption("NOTE");
  status->SetAlert(true);
  // The same widget is kept through the whole test, so its role has to follow SetAlert in both
  // directions without a new widget.
  QLabel* label = qtw::W(status);

  EXPECT_EQ(Accessible(label)->role(), QAccessible::AlertMessage);
  EXPECT_EQ(Accessible(qtw::W(note))->role(), QAccessible::StaticText);
  // The leading blanks are part of the caption, and the name must keep them.
  const std::string reminder = "  Enter Alarm Settings First!";
  status->SetCaption(reminder);
  EXPECT_EQ(NameOf(label), reminder);
  EXPECT_EQ(label->text().toStdString(), reminder);
  // A caption of one blank gives a name of one blank, not an empty one: the name is what the label
  // shows, untrimmed.
  status->SetCaption(" ");
  EXPECT_EQ(NameOf(label), " ");

  status->SetAlert(false);
  EXPECT_EQ(Accessible(label)->role(), QAccessible::StaticText);
}

TEST(Accessibility, ABevelIsPassedOverNotAFrame) {
  TForm form(nullptr);
  auto* bevel = new TBevel(&form);
  // Client is a neutral role. Together with the empty name it leaves a reader nothing to announce
  // for a purely drawn line or box.
  EXPECT_EQ(Accessible(qtw::W(bevel))->role(), QAccessible::Client);
  EXPECT_EQ(NameOf(qtw::W(bevel)), "");
}

}  // namespace
}  // namespace quorvel::forms
