// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A window view for the model's tests: it keeps what the model sets, answers every box and
// chooser from a script, and records each one; and the model over it, driving the real
// core against the in-process simulated panel on a fake clock.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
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
#include "ui/model/PortDialog.h"
#include "ui/model/WindowModel.h"
#include "ui/model/WindowView.h"

namespace tavrino::test {

class FakeView : public window::WindowView {
 public:
  // What the model set, as the view would show it.
  std::string title;
  std::string label;
  std::map<window::StatusPanel, std::string> panels;
  std::vector<std::string> portPanelTexts;  // every text the port panel got, in order
  std::map<window::Command, bool> buttons, items, checked;
  std::map<window::Menu, bool> menus;
  bool shown = false;
  int closes = 0;
  bool waitBox = false;
  std::vector<std::string> titles;

  // Boxes: every one shown; questions answered from answers, then defaultAnswer.
  std::vector<window::Box> boxes;
  std::deque<bool> answers;
  bool defaultAnswer = true;
  // Runs while a box is open, before it is answered.
  std::function<void(const window::Box&)> whileBox;

  // Files: the next answers (empty: cancel); every choice asked.
  std::deque<std::string> files;
  std::vector<window::FileChoice> fileChoices;
  // Backups: the answer and entry; every choice offered.
  window::BackupAnswer backupAnswer = window::BackupAnswer::Chosen;
  size_t backupIndex = 0;
  std::vector<window::BackupChoice> backupChoices;
  // Ports: what the person does with the dialog (default: check `port`, OK); every
  // dialog as it opened.
  uint16_t port = 1;
  std::function<bool(window::PortDialog&)> portAnswer;
  std::vector<window::PortDialog> portDialogs;
  // The file manager: whether it starts, and what it was asked to show.
  bool folderOpens = true;
  std::vector<std::string> foldersOpened;
  // Runs at every pump of a running command.
  std::function<void()> onPump;

  // Texts of all boxes shown, in order.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes) texts.push_back(box.text);
    return texts;
  }

  void ShowWindow() override { shown = true; }
  void CloseWindow() override { ++closes; }
  void SetTitle(const std::string& text) override {
    title = text;
    titles.push_back(text);
  }
  void SetVersionLabel(const std::string& text) override { label = text; }
  void SetStatusPanel(window::StatusPanel panel, const std::string& text) override {
    panels[panel] = text;
    if (panel == window::StatusPanel::Port) portPanelTexts.push_back(text);
  }
  void SetButtonEnabled(window::Command c, bool on) override { buttons[c] = on; }
  void SetMenuItemEnabled(window::Command c, bool on) override { items[c] = on; }
  void SetMenuEnabled(window::Menu m, bool on) override { menus[m] = on; }
  void SetChecked(window::Command c, bool on) override { checked[c] = on; }
  StatusLogView& PrepareStatusDisplay(StatusLog& log) override {
    log.SetGeometry(StatusLog::kColumns, StatusLog::kRows);
    return display_;
  }
  void ProcessMessages() override {
    if (onPump) onPump();
  }
  bool ShowBox(const window::Box& box) override {
    boxes.push_back(box);
    if (whileBox) whileBox(box);
    if (box.kind != window::BoxKind::Question) return false;
    if (answers.empty()) return defaultAnswer;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowWaitBox(bool visible) override { waitBox = visible; }
  bool ChooseFile(const window::FileChoice& choice, std::string& path) override {
    fileChoices.push_back(choice);
    if (files.empty() || files.front().empty()) {
      if (!files.empty()) files.pop_front();
      return false;
    }
    path = files.front();
    files.pop_front();
    return true;
  }
  window::BackupAnswer ChooseBackup(const window::BackupChoice& choice, size_t& index) override {
    backupChoices.push_back(choice);
    index = backupIndex;
    return backupAnswer;
  }
  bool ChoosePort(window::PortDialog& dialog) override {
    portDialogs.push_back(dialog);
    if (portAnswer) return portAnswer(dialog);
    dialog.Check(port);
    return dialog.Checked() != 0;
  }
  bool OpenFolder(const std::string& path) override {
    foldersOpened.push_back(path);
    return folderOpens;
  }

 private:
  struct NoDisplay : StatusLogView {
    void LogChanged(const StatusLog&, Change) override {}
  } display_;
};

class FakePreferences : public window::Preferences {
 public:
  bool on = false;
  int saves = 0;
  bool CheckSettingsAfterWriting() const override { return on; }
  void SetCheckSettingsAfterWriting(bool value) override {
    on = value;
    ++saves;
  }
};

// A one-half .17 file stamped with version (e.g. "1.04.02:1") at name under dir.
inline std::string WriteFirmware(const TempDir& dir, const std::string& name,
                                 const std::string& version) {
  VersionStamp stamp;
  std::string error;
  EXPECT_TRUE(ParseVersionStamp(version, stamp, error)) << error;
  std::filesystem::create_directories((dir.path() / name).parent_path());
  return dir.Write(name, Pack({PlainHalf(1)}, &stamp));
}

struct ModelRig {
  // The panel holds an older program of the same settings format, with its settings.
  explicit ModelRig(const sim::PanelConfig& config = {})
      : state(FreshStateForThisTest()),
        clock(1000),
        time(clock),
        panel(config),
        line(panel, time),
        model(view, log, preferences),
        core(line, clock, model, log) {
    panel.SynthesizeProgram("1.04.01", 1);
    panel.FillSettings(104);
    model.Attach(core);
    parts().starterUpdate.UpdatersFolder = updaters.Path();
    parts().starterUpdate.AllowTestImages = true;
  }

  // The log as plain lines, scrolled-off lines included.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& l : log.History()) out.push_back(StatusLog::Trimmed(l));
    return out;
  }
  Subsystems& parts() { return CoreSeam::Parts(core); }

  std::filesystem::path state;
  TestUpdaterFolder updaters;
  FakeClock clock;
  FakeTime time;
  sim::SimulatedPanel panel;
  sim::InProcessLine line;
  StatusLog log;
  FakeView view;
  FakePreferences preferences;
  window::WindowModel model;
  Core core;
};

}  // namespace tavrino::test
