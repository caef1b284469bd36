// The communications setup dialog: its layout, what OK, Cancel and the close
// box record and what the next opening shows, its keys and focus, and what
// the menu command then does to the port (open or closed, a port that does
// not exist, in the middle of a color sequence).
#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "forms/tapplication.h"
#include "forms/tbutton.h"
#include "forms/tcheckbox.h"
#include "forms/tedit.h"
#include "forms/tmainmenu.h"
#include "forms/tradiogroup.h"
#include "link/apdcomport.h"
#include "link/apdexception.h"
#include "dialog_helpers.h"
#include "main_fixture.h"
#include "support/ptypair.h"
#include "ui/commsdlg.h"
#include "ui/main.h"
#include "ui/wait_u.h"
#include "support/qtwidgets.h"

namespace quorvel::ui::test {
namespace {

using std::chrono::milliseconds;
using namespace std::string_literals;

// The widget of `controls` that holds or contains `w` (a radio item stands
// for its group), or nullptr.
QWidget* ControlOf(QWidget* w, const std::vector<QWidget*>& controls) {
  for (; w != nullptr; w = w->parentWidget()) {
    for (QWidget* c : controls) {
      if (c == w) return c;
    }
  }
  return nullptr;
}

// COM 1 and COM 3 on pseudo-terminals; every other port does not exist.
class CommsDialogTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    link::SetDeviceNameForTesting([this](std::uint16_t n) {
      if (n == 1) return pty_.SlavePath();
      if (n == 3) return com3_.SlavePath();
      return "/nonexistent/quorvel-com" + std::to_string(n);
    });
    watchdog_.Start([] { comsetup->Close(); });
  }

  // Opens the dialog by its menu command and runs `act` once it shows;
  // `act` must close it. Returns when the menu command has returned.
  void OpenSetup(const std::function<void()>& act) {
    WhenActive(qtw::W(comsetup), [act] {
      EXPECT_TRUE(comsetup->Modal());
      act();
    });
    main->CommunicationsSetup1->Click();
  }
  // One opening: choose `item` (or leave the selection when -1), then close
  // by `how`.
  enum class By { kOk, kCancel, kCloseBox };
  void Choose(int item, By how) {
    OpenSetup([item, how] {
      if (item >= 0) QTest::mouseClick(qtw::ItemOf(comsetup->RadioGroup1, item), Qt::LeftButton);
      switch (how) {
        case By::kOk: QTest::mouseClick(qtw::W(comsetup->BitBtn1), Qt::LeftButton); break;
        case By::kCancel: QTest::mouseClick(qtw::W(comsetup->BitBtn2), Qt::LeftButton); break;
        case By::kCloseBox: qtw::W(comsetup)->close(); break;
      }
    });
  }
  int ShownAtNextOpening() {
    int shown = -2;
    OpenSetup([&shown] {
      shown = comsetup->RadioGroup1->ItemIndex();
      qtw::W(comsetup)->close();
    });
    return shown;
  }

  quorvel::test::PtyPair com3_;
  OpenWindowWatchdog watchdog_;
};

TEST_F(CommsDialogTest, LayoutTable) {
  EXPECT_EQ(comsetup->Caption(), "Comport Setup");
  EXPECT_EQ(comsetup->BorderStyle(), forms::bsDialog);
  EXPECT_EQ(comsetup->ClientWidth(), 241);
  EXPECT_EQ(comsetup->ClientHeight(), 256);
  EXPECT_EQ(comsetup->Menu(), nullptr);
  EXPECT_FALSE(qtw::W(comsetup)->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(qtw::W(comsetup)->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(qtw::W(comsetup)->font().family(), "MS Sans Serif");
  EXPECT_EQ(qtw::W(comsetup)->font().pixelSize(), 11);
  EXPECT_EQ(qtw::W(comsetup)->palette().color(QPalette::Window), QColor(212, 208, 200));  // clBtnFace
  EXPECT_FALSE(qtw::W(comsetup)->font().bold());

  struct Row {
    QWidget* control;
    const char* name;
    int left, top, width, height;
    std::string caption;
  };
  const Row kRows[] = {
      {qtw::W(comsetup->RadioGroup1), "RadioGroup1", 24, 40, 97, 185, comsetup->RadioGroup1->Caption()},
      {qtw::W(comsetup->BitBtn1), "BitBtn1", 144, 48, 81, 25, comsetup->BitBtn1->Caption()},
      {qtw::W(comsetup->BitBtn2), "BitBtn2", 144, 88, 81, 25, comsetup->BitBtn2->Caption()},
  };
  const std::string kCaptions[] = {"Comport Select", "&OK", "&Cancel"};
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const Row& r = kRows[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.control->parentWidget(), qtw::ClientOf(comsetup));
    EXPECT_EQ(r.control->geometry(), QRect(r.left, r.top, r.width, r.height));
    EXPECT_EQ(r.caption, kCaptions[i]);
    EXPECT_EQ(r.control->font().family(), "MS Sans Serif");
    EXPECT_EQ(r.control->font().pixelSize(), 11);
  }
  std::vector<std::string> items;
  for (int i = 0; i < comsetup->RadioGroup1->ItemCount(); ++i) {
    items.push_back(qtw::ItemOf(comsetup->RadioGroup1, i)->text().toStdString());
  }
  EXPECT_EQ(items, (std::vector<std::string>{"COM 1", "COM 2", "COM 3", "COM 4", "COM 5", "COM 6",
                                              "COM 7", "COM 8"}));
  EXPECT_EQ(comsetup->RadioGroup1->ItemIndex(), 0);
  EXPECT_EQ(ComPortAtCreate, 1);

  // Tab order as the technician meets it: the selected item, OK, Cancel,
  // round again. The first opening is centered on the screen.
  std::vector<QWidget*> order;
  OpenSetup([&order] {
    const QRect screen = qtw::W(comsetup)->screen()->geometry();
    const QRect outer(qtw::W(comsetup)->pos(), qtw::W(comsetup)->size().grownBy(qtw::Margins(comsetup->OuterMargins())));
    EXPECT_LE((outer.center() - screen.center()).manhattanLength(), 2);
    const std::vector<QWidget*> controls{qtw::W(comsetup->RadioGroup1), qtw::W(comsetup->BitBtn1), qtw::W(comsetup->BitBtn2)};
    for (int i = 0; i < 4; ++i) {
      order.push_back(ControlOf(Focused(), controls));
      Press(qtw::W(comsetup), Qt::Key_Tab);
    }
    qtw::W(comsetup)->close();
  });
  EXPECT_EQ(order, (std::vector<QWidget*>{qtw::W(comsetup->RadioGroup1), qtw::W(comsetup->BitBtn1), qtw::W(comsetup->BitBtn2),
                                          qtw::W(comsetup->RadioGroup1)}));
}

TEST_F(CommsDialogTest, ReopensWhereItWasLeft) {
  QPoint left_at;
  OpenSetup([&left_at] {
    qtw::W(comsetup)->move(qtw::W(comsetup)->pos() + QPoint(-100, 60));
    left_at = qtw::W(comsetup)->pos();
    qtw::W(comsetup)->close();
  });
  QPoint shown_at;
  OpenSetup([&shown_at] {
    shown_at = qtw::W(comsetup)->pos();
    qtw::W(comsetup)->close();
  });
  EXPECT_EQ(shown_at, left_at);
}

// Cancel keeps the port recorded last (it does not fall back to COM 1).
TEST_F(CommsDialogTest, OutcomesOfEachWayOfClosing) {
  struct Step {
    int item;  // clicked before closing, -1 for none
    By by;
    std::int32_t com_port_number;
    std::uint16_t com_number;
    int shown_next;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } kCases[] = {
      {"first opening, close box", {{-1, By::kCloseBox, 0, 1, 0}}},
      {"first opening, Cancel", {{-1, By::kCancel, 0, 1, 0}}},
      {"first opening, OK untouched", {{-1, By::kOk, 1, 1, 0}}},
      {"OK on COM 3", {{2, By::kOk, 3, 3, 2}}},
      {"COM 5 chosen, close box", {{4, By::kCloseBox, 0, 1, 4}}},
      {"OK on COM 3, then COM 5 and Cancel", {{2, By::kOk, 3, 3, 2}, {4, By::kCancel, 3, 3, 4}}},
      {"OK on COM 3, then close box", {{2, By::kOk, 3, 3, 2}, {-1, By::kCloseBox, 3, 3, 2}}},
      {"OK on COM 3, then OK on COM 8", {{2, By::kOk, 3, 3, 2}, {7, By::kOk, 8, 8, 7}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ComPortNumber = 0;
    main->comms->SetComNumber(1);
    comsetup->RadioGroup1->SetItemIndex(0);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& s = c.steps[i];
      Choose(s.item, s.by);
      EXPECT_FALSE(comsetup->Visible());
      EXPECT_EQ(ComPortNumber, s.com_port_number);
      EXPECT_EQ(main->comms->ComNumber(), s.com_number);
      EXPECT_EQ(ShownAtNextOpening(), s.shown_next);
      EXPECT_EQ(ComPortAtCreate, 1);
    }
  }
  EXPECT_TRUE(failures_.empty());
}

TEST_F(CommsDialogTest, EveryWayOfClosingGivesCancel) {
  for (By by : {By::kOk, By::kCancel, By::kCloseBox}) {
    SCOPED_TRACE(static_cast<int>(by));
    QTimer::singleShot(0, qtw::W(comsetup), [by] {
      if (by == By::kOk) comsetup->BitBtn1->Click();
      if (by == By::kCancel) comsetup->BitBtn2->Click();
      if (by == By::kCloseBox) qtw::W(comsetup)->close();
    });
    EXPECT_EQ(comsetup->ShowModal(), forms::mrCancel);
  }
}

TEST_F(CommsDialogTest, LettersPressOkAndCancelWithOrWithoutAlt) {
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::int32_t recorded;  // ComPortNumber after COM 4 was clicked, from 2
  } kCases[] = {
      {"O", Qt::Key_O, Qt::NoModifier, 4},
      {"Alt+O", Qt::Key_O, Qt::AltModifier, 4},
      {"C", Qt::Key_C, Qt::NoModifier, 2},
      {"Alt+C", Qt::Key_C, Qt::AltModifier, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ComPortNumber = 2;
    OpenSetup([&c] {
      QTest::mouseClick(qtw::ItemOf(comsetup->RadioGroup1, 3), Qt::LeftButton);
      Press(qtw::W(comsetup), c.key, c.mods);
      // A shortcut presses its button a moment later, as a click shows.
      if (PumpUntil([] { return !comsetup->Visible(); })) return;
      ADD_FAILURE() << "the letter closed nothing";
      qtw::W(comsetup)->close();
    });
    EXPECT_EQ(ComPortNumber, c.recorded);
  }
}

TEST_F(CommsDialogTest, EnterPressesOnlyTheFocusedButtonAndEscapeNothing) {
  ComPortNumber = 2;
  OpenSetup([] {
    QTest::mouseClick(qtw::ItemOf(comsetup->RadioGroup1, 5), Qt::LeftButton);
    Press(qtw::W(comsetup), Qt::Key_Return);  // on the radio item: no default button
    Press(qtw::W(comsetup), Qt::Key_Enter);
    Press(qtw::W(comsetup), Qt::Key_Escape);  // no cancel button
    EXPECT_TRUE(comsetup->Visible());
    EXPECT_EQ(ComPortNumber, 2);
    Press(qtw::W(comsetup), Qt::Key_Tab);
    Press(qtw::W(comsetup), Qt::Key_Tab);
    EXPECT_EQ(Focused(), qtw::W(comsetup->BitBtn2));
    Press(qtw::W(comsetup), Qt::Key_Return);  // presses Cancel, which has the focus
  });
  EXPECT_FALSE(comsetup->Visible());
  EXPECT_EQ(ComPortNumber, 2);
  OpenSetup([] {
    Press(qtw::W(comsetup), Qt::Key_Tab);  // back round to the selected item
    Press(qtw::W(comsetup), Qt::Key_Tab);  // OK
    EXPECT_EQ(Focused(), qtw::W(comsetup->BitBtn1));
    Press(qtw::W(comsetup), Qt::Key_Return);
  });
  EXPECT_EQ(ComPortNumber, 6);
}

TEST_F(CommsDialogTest, FocusStartsOnSelectedItemAndIsGivenBackLater) {
  OpenSetup([] {
    EXPECT_EQ(Focused(), qtw::ItemOf(comsetup->RadioGroup1, 0));
    QTest::mouseClick(qtw::ItemOf(comsetup->RadioGroup1, 2), Qt::LeftButton);
    qtw::W(comsetup->BitBtn2)->setFocus();
    qtw::W(comsetup)->close();
  });
  OpenSetup([] {
    EXPECT_EQ(Focused(), qtw::W(comsetup->BitBtn2));
    qtw::W(comsetup)->close();
  });
}

TEST_F(CommsDialogTest, OtherWindowsTakeNoInputWhileOpen) {
  OpenSetup([] {
    EXPECT_EQ(QApplication::activeModalWidget(), qtw::W(comsetup));
    // Through the window system, where a modal window blocks the others.
    QTest::mouseClick(qtw::W(main)->windowHandle(), Qt::LeftButton, {},
                      qtw::W(main->Send)->mapTo(qtw::W(main), qtw::W(main->Send)->rect().center()));
    qtw::W(comsetup)->close();
  });
  EXPECT_EQ(WireSettled(), "");
  EXPECT_FALSE(main->comms->Open());
}

// Port switches through the menu command: closed, open, the same port, and a
// port the computer does not have.
TEST_F(CommsDialogTest, SwitchWhileClosedOnlyRecordsAndNextFrameUsesNewPort) {
  Choose(2, By::kOk);
  EXPECT_FALSE(main->comms->Open());
  EXPECT_EQ(main->comms->ComNumber(), 3);
  QTest::mouseClick(qtw::W(main->Send), Qt::LeftButton);
  EXPECT_EQ(Hex(com3_.ReadUntilQuiet(milliseconds(150))), "02 30 03");
  EXPECT_EQ(WireSettled(), "");
  EXPECT_TRUE(failures_.empty());
}

TEST_F(CommsDialogTest, SwitchWhileOpenReopensOnNewPortAtOnce) {
  QTest::mouseClick(qtw::W(main->Send), Qt::LeftButton);
  ASSERT_EQ(Hex(WireSettled()), "02 30 03");
  Choose(2, By::kOk);
  EXPECT_TRUE(main->comms->Open());
  EXPECT_EQ(main->comms->ComNumber(), 3);
  QTest::mouseClick(qtw::W(main->Button1), Qt::LeftButton);
  EXPECT_EQ(Hex(com3_.ReadUntilQuiet(milliseconds(150))), "02 37 03");
  EXPECT_EQ(WireSettled(), "");
  // Back to COM 1 with Cancel in between: Cancel moves nothing.
  Choose(0, By::kCancel);
  EXPECT_EQ(main->comms->ComNumber(), 3);
  Choose(0, By::kOk);
  QTest::mouseClick(qtw::W(main->Send), Qt::LeftButton);
  EXPECT_EQ(Hex(WireSettled()), "02 30 03");
  EXPECT_EQ(com3_.ReadUntilQuiet(milliseconds(50)), "");
  EXPECT_TRUE(failures_.empty());
}

TEST_F(CommsDialogTest, ChoosingThePortInUseLeavesItOpen) {
  QTest::mouseClick(qtw::W(main->Send), Qt::LeftButton);
  ASSERT_EQ(Hex(WireSettled()), "02 30 03");
  Choose(0, By::kOk);
  EXPECT_TRUE(main->comms->Open());
  EXPECT_EQ(main->comms->ComNumber(), 1);
  QTest::mouseClick(qtw::W(main->Button1), Qt::LeftButton);
  EXPECT_EQ(Hex(WireSettled()), "02 37 03");
  EXPECT_TRUE(failures_.empty());
}

TEST_F(CommsDialogTest, MissingPortWhileOpenFailsOutOfTheMenuCommand) {
  QTest::mouseClick(qtw::W(main->Send), Qt::LeftButton);
  ASSERT_EQ(Hex(WireSettled()), "02 30 03");
  Choose(4, By::kOk);  // COM 5 does not exist
  EXPECT_FALSE(comsetup->Visible());
  ASSERT_EQ(failures_.size(), 1u);
  try {
    std::rethrow_exception(failures_[0]);
  } catch (const link::EBadId& e) {
    EXPECT_EQ(e.Message(), "ie_BadId - Specified comport doesn't exist");
    EXPECT_EQ(e.ErrorCode(), -2001);
  } catch (...) {
    ADD_FAILURE() << "not EBadId";
  }
  EXPECT_EQ(ComPortNumber, 5);
  EXPECT_FALSE(main->comms->Open());
  EXPECT_EQ(main->comms->ComNumber(), 5);
  EXPECT_EQ(ShownAtNextOpening(), 4);
  // Every later frame tries COM 5 again, and fails the same way.
  QTest::mouseClick(qtw::W(main->Send), Qt::LeftButton);
  EXPECT_EQ(failures_.size(), 2u);
  EXPECT_EQ(WireSettled(), "");
}

TEST_F(CommsDialogTest, MissingPortWhileClosedFailsAtTheNextFrame) {
  Choose(7, By::kOk);  // COM 8 does not exist
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(main->comms->ComNumber(), 8);
  QTest::mouseClick(qtw::W(main->Send), Qt::LeftButton);
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_THROW(std::rethrow_exception(failures_[0]), link::EBadId);
  EXPECT_FALSE(main->comms->Open());
}

// Opened during a pacing wait, the dialog holds the sequence until it
// closes; the remaining frames go to the port just chosen.
TEST_F(CommsDialogTest, OpenedDuringColorSequenceHoldsItAndRedirectsTheRest) {
  main->CheckBox1->SetChecked(true);
  main->Edit3->SetText("500");
  main->Edit4->SetText("1000");
  std::string com1_while_open, com3_while_open;
  bool wait_window_shown = false;
  At(milliseconds(300), [&] {
    OpenSetup([&] {
      QTest::mouseClick(qtw::ItemOf(comsetup->RadioGroup1, 2), Qt::LeftButton);
      // Held past the end of the pacing wait that the dialog interrupted.
      At(milliseconds(2500), [&] {
        com1_while_open = WireSettled();
        com3_while_open = com3_.ReadUntilQuiet(milliseconds(50));
        wait_window_shown = frmWait->Visible();
        comsetup->BitBtn1->Click();
      });
    });
  });
  QTest::mouseClick(qtw::W(main->Button3), Qt::LeftButton);
  EXPECT_EQ(Hex(com1_while_open), "02 38 46 30 31 03");
  EXPECT_EQ(com3_while_open, "");
  EXPECT_TRUE(wait_window_shown);
  EXPECT_EQ(Hex(com3_.ReadUntilQuiet(milliseconds(150))),
            "02 39 46 30 30 35 30 30 03 02 39 46 30 31 31 30 30 30 03");
  EXPECT_EQ(WireSettled(), "");
  EXPECT_FALSE(frmWait->Visible());
  EXPECT_TRUE(failures_.empty());
}

}  // namespace
}  // namespace quorvel::ui::test
