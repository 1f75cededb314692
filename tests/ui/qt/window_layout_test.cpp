// The window as it opens: the stored design, the frame and the keyboard.
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

#include "window_test_support.h"
#include "app_icon.h"

namespace {

// Opens the real window around a run that only counts its calls, then reads back its properties,
// children, flags and focus chain. Each test gets a fresh window that is built but not yet shown,
// so the tests that depend on its frame or on key input show it first. Controls gives access to
// the widgets inside that same window. The caption test stands outside the fixture because it must
// change the application font before a window is built.
class WindowLayoutTest : public testing::Test {
 protected:
  int runs = 0;
  // Members are built in the order they are declared: the counter before the window whose run
  // increments it, and the window before the controls looked up in it.
  FrmRepairIndexes window{[this](ProgressView&) { ++runs; }, {}};
  Controls controls{window};
};

TEST_F(WindowLayoutTest, OpensWithTheStoredDesign) {
  EXPECT_EQ(window.objectName(), "frmRepairIndexes");
  EXPECT_EQ(window.windowTitle(), "Repair indexes");
  EXPECT_EQ(controls.lblText->text(), "Bezig met repareren van index:");
  EXPECT_EQ(controls.lblIndexName->text(), "");
  // The mask drops the vertical alignment bits, so only the horizontal part is compared.
  EXPECT_EQ(controls.lblIndexName->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(controls.cmdStart->text(), "Repareer");
  EXPECT_FALSE(controls.cmdStart->isDefault());
  EXPECT_FALSE(controls.cmdStart->autoDefault());
  EXPECT_TRUE(controls.cmdStart->shortcut().isEmpty()) << "no access key";

  EXPECT_EQ(controls.prgBar->Min(), 0.0f);
  EXPECT_EQ(controls.prgBar->Max(), 100.0f);
  EXPECT_EQ(controls.prgBar->Value(), 0.0f);
  EXPECT_EQ(controls.prgBar->DrawnStep(), 0) << "drawn empty";
}

TEST_F(WindowLayoutTest, ControlsSitWhereTheDesignPutsThemInItsOrder) {
  // Compared index by index with the window's children, so the order of the rows matters as much
  // as their geometry.
  const std::pair<const char*, QRect> expected[] = {
      {"cmdStart", {48, 80, 89, 25}},
      {"prgBar", {0, 120, 183, 25}},
      {"lblIndexName", {8, 32, 169, 25}},
      {"lblText", {8, 8, 169, 17}},
  };
  const QList<QWidget*> children = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(children.size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(children[i]->objectName(), expected[i].first);
    EXPECT_EQ(children[i]->geometry(), expected[i].second) << expected[i].first;
    EXPECT_EQ(children[i]->font().family(), QApplication::font().family()) << "platform default font";
    // Qt sets WA_SetFont on a widget given a font of its own. The caption is exempt because
    // fitting may give it one.
    if (children[i] != controls.lblText) {
      EXPECT_FALSE(children[i]->testAttribute(Qt::WA_SetFont));
    }
  }
  EXPECT_FALSE(window.testAttribute(Qt::WA_SetFont));
}

// The fixed caption shows whole once the window is painted: where the default
// font is too wide for its label, the label's font is made just small
// enough, half a point more would not fit. The fit waits for the label's
// first paint, so that measuring text does not hold up the window's start.
TEST(WindowCaptionTest, ShowsWholeOnAnyDefaultFont) {
  const QFont default_font = QApplication::font();
  for (const double wider : {0.0, 2.0, 5.0}) {
    QFont font = default_font;
    font.setPointSizeF(default_font.pointSizeF() + wider);
    QApplication::setFont(font);
    FrmRepairIndexes window{[](ProgressView&) {}, {}};
    QLabel* caption = Controls(window).lblText;
    window.show();
    // Reading the caption's font before this wait could still give the unfitted size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QFont fitted = caption->font();
    const int room = caption->contentsRect().width();
    EXPECT_LE(QFontMetrics(fitted).horizontalAdvance(caption->text()), room) << "wider by " << wider;
    EXPECT_LE(fitted.pointSizeF(), font.pointSizeF()) << "wider by " << wider;
    // Applies only when the font was reduced: if 14 points became 9, then 9.5 must overflow the
    // label.
    if (fitted.pointSizeF() < font.pointSizeF()) {
      QFont larger = fitted;
      larger.setPointSizeF(fitted.pointSizeF() + 0.5);
      EXPECT_GT(QFontMetrics(larger).horizontalAdvance(caption->text()), room) << "wider by " << wider;
    }
    EXPECT_EQ(fitted.family(), font.family());
  }
  // The application font outlives the window; without this, later tests would open with a font 5
  // points larger.
  QApplication::setFont(default_font);
}

TEST_F(WindowLayoutTest, HasAFixedDialogFrameWithOnlyACloseBox) {
  window.show();
  // Equal minimum and maximum sizes are what keep the window from being resized.
  EXPECT_EQ(window.size(), QSize(185, 146));
  EXPECT_EQ(window.minimumSize(), QSize(185, 146));
  EXPECT_EQ(window.maximumSize(), QSize(185, 146));
  EXPECT_FALSE(window.testAttribute(Qt::WA_Moved)) << "placed by the window system";

  const Qt::WindowFlags flags = window.windowFlags();
  // Compared for equality because Qt::Dialog also contains the Qt::Window bit, so a plain bit test
  // would accept a dialog.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
  EXPECT_TRUE(flags & Qt::MSWindowsFixedSizeDialogHint);
  // This hint turns off the default title bar buttons, leaving only those asked for by their own
  // flags.
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
}

TEST_F(WindowLayoutTest, CarriesTheProgramIcon) {
  ASSERT_TRUE(QFile::exists(kri::resources::kAppIconResource));
  EXPECT_FALSE(window.windowIcon().isNull());
  EXPECT_EQ(window.windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
}

TEST_F(WindowLayoutTest, TheButtonIsTheOnlyTabStopAndEveryControlIsNamed) {
  QStringList tab_stops;
  // The focus chain is a ring, so the walk ends when it comes back to the window.
  for (QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) {
    if (w->focusPolicy() & Qt::TabFocus) tab_stops << w->objectName();
  }
  EXPECT_EQ(tab_stops, QStringList{"cmdStart"});

  // lblIndexName is named by the table name it shows.
  for (QWidget* w : {static_cast<QWidget*>(controls.cmdStart),
                     static_cast<QWidget*>(controls.prgBar),
                     static_cast<QWidget*>(controls.lblText)}) {
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
  }
}

TEST_F(WindowLayoutTest, SpaceOnTheFocusedButtonStartsARun) {
  window.show();
  window.activateWindow();
  // No widget has the application's focus until its window is active, so the focus check and the
  // key press depend on this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_EQ(QApplication::focusWidget(), controls.cmdStart);
  EXPECT_EQ(runs, 0) << "nothing runs when the window opens";
  // A button clicks when Space is released; keyClick sends both press and release before
  // returning, so the count can be read at once.
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space);  // to the focus widget
  EXPECT_EQ(runs, 1);
}

}  // namespace
