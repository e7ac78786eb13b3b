// SPDX-License-Identifier: GPL-2.0-or-later
// The Qt window as a view of the model: built from the model's tables, its buttons, items,
// keys and close requests reach the model, and a whole Program run shows on its widgets.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "UiRig.h"
#include "frontend/Texts.h"
#include "ui/qt/WaitBox.h"

namespace tavrino::test {
namespace {

using window::Command;
using window::Menu;
using window::StatusPanel;

// Each test gets a fresh rig; view is only a reference into it.
class Window : public ::testing::Test {
 protected:
  WindowRig rig;
  ui::MainWindow& view = rig.view;
};

TEST_F(Window, BuiltFromTheModelsTables) {
  EXPECT_EQ(view.windowTitle(), "Tavrino");
  EXPECT_EQ(view.MenuOf(Menu::Programming)->title(), "&Programming");
  EXPECT_EQ(view.MenuOf(Menu::Help)->title(), "&Help");
  // A null hint means the command has an item but no toolbar button.
  const struct {
    Command command;
    const char* text;
    QKeySequence keys;
    const char* hint;  // nullptr: no button
  } rows[] = {
      {Command::Open, "&Open File", QKeySequence(Qt::CTRL | Qt::Key_O), "Open File"},
      {Command::Program, "&Program", QKeySequence(Qt::CTRL | Qt::Key_P), "Program"},
      {Command::Test, "&Test", QKeySequence(Qt::CTRL | Qt::Key_T), "Test"},
      {Command::Restart, "&Restart", QKeySequence(Qt::CTRL | Qt::Key_R), "Restart"},
      // Ctrl+S belongs to the window: the item only shows it.
      {Command::Stop, "&Stop\tCtrl+S", QKeySequence(), "Stop"},
      {Command::Exit, "&Exit", QKeySequence(Qt::ALT | Qt::Key_F4), nullptr},
      {Command::About, "&About", QKeySequence(), nullptr},
  };
  // For every row, the action's text and shortcut must match, a button must exist exactly when a
  // hint is given, and that button's tooltip must equal the hint.
  for (const auto& r : rows) {
    ASSERT_NE(view.Action(r.command), nullptr) << r.text;
    EXPECT_EQ(view.Action(r.command)->text(), r.text);
    EXPECT_EQ(view.Action(r.command)->shortcut(), r.keys) << r.text;
    EXPECT_EQ(view.Button(r.command) != nullptr, r.hint != nullptr) << r.text;
    if (r.hint != nullptr) {
      EXPECT_EQ(view.Button(r.command)->toolTip(), r.hint);
    }
  }
  EXPECT_TRUE(view.Action(Command::CheckSettings)->isCheckable());
  EXPECT_EQ(view.Button(Command::Stop)->focusPolicy(), Qt::ClickFocus) << "Tab never reaches Stop";
  EXPECT_EQ(view.StatusDisplay()->geometry(), QRect(24, 52, 590, 200));
  EXPECT_EQ(view.centralWidget()->width(), 638);
  // The central widget and the status bar together must be 284 pixels high.
  EXPECT_EQ(view.centralWidget()->height() + view.statusBar()->height(), 284);
}

// While a command runs: the widgets are off, the window stays open, and Ctrl+S asks.
TEST_F(Window, BusyWidgetsCtrlSAndClosing) {
  // The dialog checks port 2, and the only queued answer, No, goes to the "Abort ?" question that
  // Ctrl+S raises.
  rig.modals.dialogPort = 2;
  rig.modals.answers = {false};
  // Each flag starts at the value that fails, so the checks also fail if the probe never ran.
  bool closed = true;
  bool programOff = false, stopOn = false, menuOff = false;
  // The probe runs during Restart's pumps, while the widgets are in their busy state.
  rig.AtNextPump([&] {
    programOff = !view.Button(Command::Program)->isEnabled();
    stopOn = view.Button(Command::Stop)->isEnabled();
    menuOff = !view.MenuOf(Menu::Programming)->isEnabled();
    closed = view.close();
    QTest::keyClick(&view, Qt::Key_S, Qt::ControlModifier);
  });
  view.show();
  // The click returns only after Restart has ended, so the checks that follow see the idle window.
  view.Button(Command::Restart)->click();
  EXPECT_TRUE(programOff && stopOn && menuOff);
  EXPECT_FALSE(closed) << "closing is refused while a command runs";
  EXPECT_EQ(rig.modals.BoxTexts(), std::vector<std::string>{"Abort ?"});
  EXPECT_FALSE(rig.parts().host.Stopped()) << "answered No";
  EXPECT_TRUE(view.Button(Command::Program)->isEnabled());
  EXPECT_FALSE(view.Button(Command::Stop)->isEnabled());
  EXPECT_EQ(view.Panel(StatusPanel::Port)->text(), " COM2");

  // No box is added, because Ctrl+S does nothing while idle.
  QTest::keyClick(&view, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(rig.modals.boxes.size(), 1u) << "Ctrl+S while idle does nothing";
  EXPECT_TRUE(view.close()) << "idle: the window may close";
}

TEST_F(Window, ProgramRunShowsOnTheWidgets) {
  TempDir dir;
  // The file is stamped 1.04.02, newer than the 1.04.01 that the rig puts in the panel.
  rig.modals.dialogFile = WriteFirmware(dir, "new.17", "1.04.02:1");
  view.show();
  view.Button(Command::Open)->click();
  EXPECT_EQ(rig.modals.fileDialogs, 1);
  EXPECT_EQ(view.Panel(StatusPanel::File)->text().toStdString(), " " + rig.modals.dialogFile);
  EXPECT_EQ(view.VersionLabel()->text(), "1.04.02 eng");

  std::vector<QString> titles;
  // The title is captured in the middle of the run, when it carries more than the bare program
  // name.
  rig.AtNextPump([&] { titles.push_back(view.windowTitle()); });
  // trigger runs the whole Program command synchronously. Port 1 comes from the default
  // dialogPort, and afterwards the wait box is hidden and the title is restored.
  view.Action(Command::Program)->trigger();
  EXPECT_EQ(rig.modals.BoxTexts().back(), "Updating ok.");
  EXPECT_EQ(view.Panel(StatusPanel::Port)->text(), " COM1");
  EXPECT_FALSE(view.Wait()->isVisible());
  ASSERT_FALSE(titles.empty());
  EXPECT_TRUE(titles[0].startsWith("Tavrino - ")) << titles[0].toStdString();
  EXPECT_EQ(view.windowTitle(), "Tavrino");
}

// The one preference: the item reaches the core, and Qt keeps it for the next session.
TEST_F(Window, CheckSettingsIsKeptForTheNextSession) {
  QAction* item = view.Action(Command::CheckSettings);
  // Each trigger flips the item. A new QtPreferences reads the stored value back each time, which
  // shows every change is stored at once.
  for (const bool on : {true, false, true}) {
    item->trigger();
    EXPECT_EQ(item->isChecked(), on);
    EXPECT_EQ(rig.parts().checkSettings, on);
    EXPECT_EQ(ui::QtPreferences().CheckSettingsAfterWriting(), on);
  }
  // A second rig, built later, starts from the stored value.
  WindowRig next;
  EXPECT_TRUE(next.view.Action(Command::CheckSettings)->isChecked());
  // The final trigger turns the item off again, so the stored preference does not carry into later
  // runs.
  item->trigger();
}

TEST_F(Window, RunReportsOpensTheFolderInTheFileManager) {
  TempDir dir;
  rig.model.SetRunReportDir(dir.path() / "runs");
  std::vector<QUrl> opened;
  // The hook records the URL and reports success, so no file manager starts.
  view.openFolder = [&](const QUrl& folder) {
    opened.push_back(folder);
    return true;
  };
  view.Action(Command::RunReports)->trigger();
  ASSERT_EQ(opened.size(), 1u);
  // The URL must be a local-file URL for exactly the run-report folder.
  EXPECT_EQ(opened[0].toLocalFile().toStdString(), (dir.path() / "runs").string());
}

}  // namespace
}  // namespace tavrino::test
