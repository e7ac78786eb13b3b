// SPDX-License-Identifier: GPL-2.0-or-later
// The question and information boxes, and the wait box that nobody can close.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include "ui/qt/Modals.h"
#include "ui/qt/WaitBox.h"

namespace tavrino::test {
namespace {

// Builds a box whose title follows its kind: "Question" for a Question and "Information" for any
// other kind, with the last field left empty.
window::Box Of(window::BoxKind kind, const std::string& text) {
  return {kind, kind == window::BoxKind::Question ? "Question" : "Information", text, {}};
}

// Opens the box without blocking, lets act end it, and returns ShowBox's answer.
bool Answer(bool infoOnly, const std::function<void(QMessageBox&)>& act) {
  // Both kinds get the same two-line text; only infoOnly decides whether the box asks or informs.
  const window::Box wanted = Of(infoOnly ? window::BoxKind::Information : window::BoxKind::Question,
                                "Keep the settings?\nYes or no.");
  // show() rather than a blocking run lets act work on the box at once, in the same thread.
  auto box = ui::MakeBox(nullptr, wanted);
  box->show();
  act(*box);
  // Each action must have closed the box, and this is checked before the answer is read, so a box
  // left open fails even when its answer happens to match.
  EXPECT_FALSE(box->isVisible());
  // BoxAnswer is given the same Box the dialog was built from, and it reads the answer only after
  // the box has closed.
  return ui::BoxAnswer(*box, wanted);
}

// Matches the shown text with its '&' mnemonic, so "&Yes" and not "Yes"; it returns nullptr when
// no button matches, which the ASSERT_NE lines catch before any click goes through it.
QAbstractButton* ButtonNamed(QMessageBox& box, const QString& text) {
  for (QAbstractButton* b : box.buttons()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

TEST(AskBox, QuestionHasYesAsDefaultAndEverythingElseMeansNo) {
  auto box = ui::MakeBox(nullptr, Of(window::BoxKind::Question, "Q"));
  EXPECT_EQ(box->windowTitle(), "Question");
  EXPECT_EQ(box->icon(), QMessageBox::Question);
  ASSERT_EQ(box->buttons().size(), 2);
  ASSERT_NE(ButtonNamed(*box, "&Yes"), nullptr);
  ASSERT_NE(ButtonNamed(*box, "&No"), nullptr);
  EXPECT_EQ(box->defaultButton(), ButtonNamed(*box, "&Yes"));
  // Either form of modality passes: the dialog flag or any window modality other than NonModal.
  EXPECT_TRUE(box->isModal() || box->windowModality() != Qt::NonModal);

  // Return presses the default Yes, so only Return and Yes give true; No, Escape and a plain close
  // all count as No.
  EXPECT_TRUE(Answer(false, [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Return); }));
  EXPECT_TRUE(Answer(false, [](QMessageBox& b) { ButtonNamed(b, "&Yes")->click(); }));
  EXPECT_FALSE(Answer(false, [](QMessageBox& b) { ButtonNamed(b, "&No")->click(); }));
  EXPECT_FALSE(Answer(false, [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }));
  EXPECT_FALSE(Answer(false, [](QMessageBox& b) { b.close(); }));
}

TEST(AskBox, InformationHasOneOkAndAnswersFalse) {
  auto box = ui::MakeBox(nullptr, Of(window::BoxKind::Information, "Updating ok."));
  EXPECT_EQ(box->windowTitle(), "Information");
  EXPECT_EQ(box->icon(), QMessageBox::Information);
  ASSERT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(box->buttons().front()->text(), "&Ok");
  // Information has only Ok, and its answer is false whether Ok or Escape ends it.
  EXPECT_FALSE(Answer(true, [](QMessageBox& b) { b.buttons().front()->click(); }));
  EXPECT_FALSE(Answer(true, [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }));
}

// The window manager draws the title in its own frame, with an icon and three buttons
// beside it; a box sized for a short text alone showed "Information" as "In... on".
TEST(AskBox, ShortTextStillLeavesRoomForTheTitle) {
  const struct {
    std::string text;
    bool infoOnly;
  } cases[] = {{"Abort ?", false}, {"Updating ok.", true}, {"Comparison ok.", true}};
  for (const auto& c : cases) {
    auto box = ui::MakeBox(
        nullptr, Of(c.infoOnly ? window::BoxKind::Information : window::BoxKind::Question, c.text));
    box->show();
    // The title is measured in bold. With a 20-pixel bar and a title 80 pixels wide, the box must
    // be at least 80 + 4 × 20 = 160 pixels wide.
    QFont bold = box->font();
    bold.setBold(true);
    const int bar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box.get());
    EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 4 * bar)
        << c.text;
    // Each case closes its box before the next one opens.
    box->close();
  }
}

// A failure is told with a warning; a folder to take along can be selected and copied.
TEST(AskBox, FailureWarnsAndACopyableTextCanBeSelected) {
  auto failure = ui::MakeBox(
      nullptr, {window::BoxKind::Failure, "Not completed", "Program did not complete.", {}});
  EXPECT_EQ(failure->windowTitle(), "Not completed");
  EXPECT_EQ(failure->icon(), QMessageBox::Warning);
  ASSERT_EQ(failure->buttons().size(), 1);

  // The fourth field carries the folder. It must appear in the box text, and the text must be
  // selectable with the mouse.
  auto folder = ui::MakeBox(nullptr, {window::BoxKind::Information, "Information",
                                      "They are in the folder:", "/home/t/.local/state/runs"});
  EXPECT_TRUE(folder->text().contains("/home/t/.local/state/runs"));
  EXPECT_TRUE(folder->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST(WaitBox, StaysOpenUntilTheProgramHidesIt) {
  ui::WaitBox wait;
  EXPECT_EQ(wait.windowTitle(), "Information");
  EXPECT_EQ(wait.size(), QSize(234, 74));
  EXPECT_EQ(wait.Text(), "Wait...");
  // Once shown, the box is not modal, it refuses close(), and Escape leaves it visible; only
  // ShowWait(false) hides it.
  wait.ShowWait(true);
  EXPECT_FALSE(wait.isModal());
  EXPECT_FALSE(wait.close());
  QTest::keyClick(&wait, Qt::Key_Escape);
  EXPECT_TRUE(wait.isVisible());
  wait.ShowWait(false);
  EXPECT_FALSE(wait.isVisible());
}

}  // namespace
}  // namespace tavrino::test
