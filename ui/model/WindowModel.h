// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The desktop window's behaviour, without a toolkit: which commands are enabled when, the
// texts of the title, label and status bar, the questions and boxes, the port dialog and
// the backup chooser, the closing box of every command, the run reports and the one
// preference. Both desktop views (Qt on Linux, the Windows API) draw what it decides; see
// ui/model/WindowView.h for how a view plugs in.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/FrontEnd.h"
#include "frontend/Outcome.h"
#include "frontend/StatusLines.h"
#include "frontend/StatusLog.h"
#include "run/CommandSession.h"
#include "ui/model/Commands.h"
#include "ui/model/WindowView.h"

namespace tavrino {
class Core;
}

namespace tavrino::window {

// Where the one preference is kept between sessions (the user's configuration on Linux,
// the registry on Windows): each view brings its own.
class Preferences {
 public:
  virtual ~Preferences() = default;
  virtual bool CheckSettingsAfterWriting() const = 0;
  virtual void SetCheckSettingsAfterWriting(bool on) = 0;
};

enum class WindowState {
  Created,       // before Start: everything enabled, as built
  Idle,          // commands on, Stop off
  Busy,          // a command or the start-up work runs: commands and menus off, Stop on
  AboutAtStart,  // the About box of a start without a file: all off, Stop too
};

struct StartResult {
  bool quit = false;  // end the program now, without the message loop
  int exitCode = 0;   // the exit status when quit
};

class WindowModel : public FrontEnd {
 public:
  static constexpr const char* kTitle = "Tavrino";

  WindowModel(WindowView& view, StatusLog& log, Preferences& preferences);
  ~WindowModel() override;
  WindowModel(const WindowModel&) = delete;
  WindowModel& operator=(const WindowModel&) = delete;

  // The core runs the commands; it is built over this model (its FrontEnd), then attached.
  // Attaching hands it the remembered preference.
  void Attach(Core& core);
  Core* AttachedCore() const { return core_; }
  // Every finished status line also to out (UTF-8, one a line); what a line had no room
  // for, and where the run report went, to err. Null: nowhere.
  void SetEcho(std::ostream* out, std::ostream* err = nullptr) {
    echo_ = out;
    err_ = err;
  }
  // Where Program, Test, Restart and Restore keep their run reports; empty: none kept.
  void SetRunReportDir(const std::filesystem::path& dir) { reportDir_ = dir; }
  const std::filesystem::path& RunReportDir() const { return reportDir_; }
  const std::filesystem::path& LastRunReport() const { return lastReport_; }

  // The program's start, after the window exists. args are those after the program name:
  //   one:  load that firmware file;
  //   two, the second exactly "1".."4": Program FILE through that port without questions,
  //         with Check settings after writing as the window has it, then quit with the
  //         run's exit status;
  //   two, anything else: nothing (the window waits, as built);
  //   none, three or more: the About box.
  StartResult Start(const std::vector<std::string>& args);

  // A button, menu item or key. Ignored while the command is disabled, so that a queued
  // click or key cannot start a command inside another. Runs the command to its end.
  void Invoke(Command command);
  // Whether the main window may close now (not while a command runs).
  bool CloseRequested();

  WindowState State() const { return state_; }
  bool Busy() const { return state_ == WindowState::Busy || state_ == WindowState::AboutAtStart; }
  bool ButtonEnabled(Command command) const;
  bool MenuItemEnabled(Command command) const;
  bool MenuEnabled(Menu menu) const;
  bool CheckSettingsAfterWriting() const { return checkSettings_; }
  const std::string& Title() const { return title_; }
  const std::string& VersionLabel() const { return label_; }
  const std::string& PanelText(StatusPanel panel) const {
    return panels_[static_cast<size_t>(panel)];
  }
  bool QuitRequested() const { return quitRequested_; }

  // FrontEnd: what the core asks of the window.
  bool AskUser(const std::string& text, bool infoOnly) override;
  void ProcessMessages() override;
  void ShowFile(const std::string& path) override;
  void ShowFileVersion(const std::string& text) override;
  void ShowPortSpeed(const std::string& text) override;
  void ShowWaitBox(bool visible) override;
  bool ChooseFirmwareFile(std::string& path) override;
  bool ChoosePortDialog(const std::array<bool, 4>& available, uint16_t& port,
                        bool& tryFastSpeeds) override;
  void RequestQuit() override;
  void LineInFull(const std::string& text) override;

  // The texts of the boxes the model shows itself.
  static std::string AboutText();

 private:
  class LogWatch;

  void EnterState(WindowState state);
  void ApplyEnabled();
  void SetPanel(StatusPanel panel, const std::string& text);
  void SetTitleText(const std::string& text);
  // One command's work: report, port trouble, closing box; the busy state is the caller's.
  Outcome RunWork(Command command, const std::function<Outcome(Core&)>& work);
  void RunCommand(Command command, const std::function<Outcome(Core&)>& work);
  // After a command that did not do its work: what happened and what finishes it.
  void ClosingBox(Command command, Outcome outcome, bool portStopped, const PortTrouble& port);
  void OnStatusLine(const std::string& line);
  void OnLineInFull(const std::string& text);
  void OnLogChanged(const StatusLog& log, StatusLogView::Change change);

  void Open();
  void Program();
  void Test();
  void Restart();
  void RestoreSettings();
  void Stop();
  void ToggleCheckSettings();
  void About();
  void RunReports();

  WindowView& view_;
  StatusLog& log_;
  Preferences& preferences_;
  Core* core_ = nullptr;
  WindowState state_ = WindowState::Created;
  bool checkSettings_ = false;
  bool quitRequested_ = false;
  bool portDialogCancelled_ = false;
  bool unattended_ = false;
  bool infoBoxShown_ = false;    // the core showed an information box in this command
  bool updateCutShort_ = false;  // a command of this session left the panel's program cut short
  bool connecting_ = false;      // the current line is "Connecting:", still without a status
  int connectAttempt_ = 0;
  std::string portSpeed_;  // " COM2 9600 bps" as the core last said it
  std::string title_ = kTitle;
  std::string label_;
  std::array<std::string, 2> panels_;
  std::unique_ptr<LogWatch> watch_;
  std::unique_ptr<StatusLineTap> lines_;
  std::vector<std::string> commandLines_;  // the finished lines of the running command
  std::ostream* echo_ = nullptr;
  std::ostream* err_ = nullptr;
  std::filesystem::path reportDir_;
  std::filesystem::path lastReport_;
  CommandSession session_{"tavrino"};
};

}  // namespace tavrino::window
