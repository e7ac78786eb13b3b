// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The Qt window over the window model, wired to the real core and an in-process simulated
// panel on a fake clock; every box and dialog is answered by the test, never by a person.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "firmware/FirmwareFixture.h"
#include "firmware/Packer.h"
#include "frontend/Clock.h"
#include "frontend/StatusLog.h"
#include "run/Core.h"
#include "sim/InProcessLine.h"
#include "sim/SimulatedPanel.h"
#include "support/CoreSeam.h"
#include "support/PanelRig.h"
#include "ui/model/WindowModel.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/Modals.h"
#include "ui/qt/PortDialogBox.h"
#include "ui/qt/QtPreferences.h"
#include "ui/qt/StatusLogWidget.h"

namespace tavrino::test {

// Boxes and dialogs answered and recorded by the test.
class ScriptedModals : public ui::Modals {
 public:
  std::vector<window::Box> boxes;
  std::deque<bool> answers;
  bool defaultAnswer = true;
  // Runs while a box is open, before it is answered, e.g. to look at the window.
  std::function<void(const window::Box&)> whileOpen;
  // The port to check in the port dialog (0: cancel), after portDialogOpen has looked.
  uint16_t dialogPort = 1;
  std::function<void(ui::PortDialogBox& box, window::PortDialog& dialog)> portDialogOpen;
  int portDialogs = 0;
  // The file to choose (empty: cancel).
  std::string dialogFile;
  int fileDialogs = 0;

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes) texts.push_back(box.text);
    return texts;
  }

  bool ShowBox(QWidget*, const window::Box& box) override {
    boxes.push_back(box);
    if (whileOpen) whileOpen(box);
    if (box.kind != window::BoxKind::Question) return false;
    if (answers.empty()) return defaultAnswer;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool ChoosePort(ui::PortDialogBox& box, window::PortDialog& dialog) override {
    ++portDialogs;
    box.Show(dialog);
    if (portDialogOpen) portDialogOpen(box, dialog);
    dialog.Check(dialogPort);
    return dialog.Checked() != 0;
  }
  bool ChooseFile(QFileDialog&, std::string& path) override {
    ++fileDialogs;
    if (dialogFile.empty()) return false;
    path = dialogFile;
    return true;
  }
  window::BackupAnswer ChooseBackup(ui::BackupChooser&, const window::BackupChoice&,
                                    size_t& index) override {
    index = 0;
    return window::BackupAnswer::Chosen;
  }
};

// A one-half .17 file stamped with version (e.g. "1.04.02:1") at name under dir, its folders
// made as needed.
inline std::string WriteFirmware(const TempDir& dir, const std::string& name,
                                 const std::string& version) {
  VersionStamp stamp;
  std::string error;
  EXPECT_TRUE(ParseVersionStamp(version, stamp, error)) << error;
  std::filesystem::create_directories((dir.path() / name).parent_path());
  return dir.Write(name, Pack({PlainHalf(1)}, &stamp));
}

struct WindowRig {
  // The panel holds an older program of the same settings format, with its settings.
  explicit WindowRig(const sim::PanelConfig& config = {})
      : clock(1000),
        time(clock),
        panel(config),
        line(panel, time),
        view(modals),
        model(view, log, preferences),
        core(line, clock, model, log) {
    panel.SynthesizeProgram("1.04.01", 1);
    panel.FillSettings(104);
    view.SetModel(model);
    model.Attach(core);
  }

  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& l : log.History()) out.push_back(StatusLog::Trimmed(l));
    return out;
  }
  // Ctrl+S as the keyboard delivers it, served at the command's next pump.
  void PostCtrlS() {
    QCoreApplication::postEvent(
        &view, new QKeyEvent(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, QString(QChar(19))));
  }
  Subsystems& parts() { return CoreSeam::Parts(core); }
  // Runs probe at the running command's next pump.
  void AtNextPump(std::function<void()> probe) {
    QMetaObject::invokeMethod(&view, std::move(probe), Qt::QueuedConnection);
  }

  FakeClock clock;
  FakeTime time;
  sim::SimulatedPanel panel;
  sim::InProcessLine line;
  StatusLog log;
  ScriptedModals modals;
  ui::QtPreferences preferences;
  ui::MainWindow view;
  window::WindowModel model;
  Core core;
};

}  // namespace tavrino::test
