// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/model/WindowModel.h"

#include "frontend/Cp1250.h"
#include "frontend/Texts.h"
#include "os/HostOs.h"
#include "run/Core.h"
#include "serial/PortArgument.h"
#include "serial/PortDiscovery.h"
#include "tavrino/BuildInfo.h"
#include "ui/model/Backups.h"
#include "ui/model/PortDialog.h"
#include "ui/model/Texts.h"

namespace tavrino::window {
namespace {

// The command's name in its run report and its closing box; nullptr keeps no report.
const char* ReportName(Command command) {
  switch (command) {
    case Command::Program:
      return "Program";
    case Command::Test:
      return "Test";
    case Command::Restart:
      return "Restart";
    case Command::RestoreSettings:
      return "Restore";
    default:
      return nullptr;
  }
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The status of a line that begins with label, without the blanks before it.
std::string StatusOf(const std::string& line, const std::string& label) {
  const std::string trimmed = StatusLog::Trimmed(line);
  const size_t start = trimmed.find_first_not_of(' ', label.size());
  return start == std::string::npos ? std::string() : trimmed.substr(start);
}

// The line that shows the program the panel holds.
constexpr const char* kPanelProgramLabel = "Program in panel:";

// The lines the core ends a command with when it left work on the panel undone.
constexpr const char* kFinishesTheWork = "The same command finishes the work.";

// A group the user joins counts only in a new login: saying so saves a puzzled retry.
std::string PortReason(SerialError error, const std::string& device) {
  const std::string group =
      error == SerialError::NoAccess ? ProbeSerialDevice(device).group : std::string();
  std::string reason = UnavailableReason(error, group);
  if (!group.empty()) reason += ", then log in again";
  return reason;
}

}  // namespace

// Sees every change of the log after the display has drawn it: the title follows the
// work, and a Connecting line shows which attempt it is on.
class WindowModel::LogWatch : public StatusLogView {
 public:
  LogWatch(WindowModel& model, StatusLogView& display) : model_(model), display_(display) {}
  void LogChanged(const StatusLog& log, Change change) override {
    display_.LogChanged(log, change);
    model_.OnLogChanged(log, change);
  }

 private:
  WindowModel& model_;
  StatusLogView& display_;
};

WindowModel::WindowModel(WindowView& view, StatusLog& log, Preferences& preferences)
    : view_(view), log_(log), preferences_(preferences) {
  log_.SetCaption(kTitle);
  checkSettings_ = preferences_.CheckSettingsAfterWriting();
  StatusLogView& display = view_.PrepareStatusDisplay(log_);
  watch_ = std::make_unique<LogWatch>(*this, display);
  lines_ = std::make_unique<StatusLineTap>(
      watch_.get(), [this](const std::string& line) { OnStatusLine(line); },
      [this](const std::string& text) { OnLineInFull(text); });
  log_.SetView(lines_.get());
  log_.Clear();
  view_.SetTitle(title_);
  view_.SetChecked(Command::CheckSettings, checkSettings_);
  ApplyEnabled();
}

WindowModel::~WindowModel() {
  // The log outlives the model: it must not call the tap after it.
  log_.SetView(nullptr);
}

void WindowModel::Attach(Core& core) {
  core_ = &core;
  core.SetCheckSettings(checkSettings_);
}

std::string WindowModel::AboutText() {
  return std::string(build::kVersionLine) + "\rFLASH updating software for QZ-17";
}

// ----- states

bool WindowModel::MenuEnabled(Menu) const {
  return state_ == WindowState::Created || state_ == WindowState::Idle;
}

bool WindowModel::MenuItemEnabled(Command command) const {
  // The Stop item only shows its key: the window serves Ctrl+S itself.
  if (command == Command::Stop) return false;
  return MenuEnabled(MenuOf(command));
}

bool WindowModel::ButtonEnabled(Command command) const {
  if (!HasButton(command)) return false;
  switch (state_) {
    case WindowState::Created:
      return true;
    case WindowState::Idle:
      return command != Command::Stop;
    case WindowState::Busy:
      return command == Command::Stop;
    case WindowState::AboutAtStart:
      return false;
  }
  return false;
}

void WindowModel::ApplyEnabled() {
  for (Menu menu : {Menu::Programming, Menu::Help}) view_.SetMenuEnabled(menu, MenuEnabled(menu));
  for (int i = 0; i < kCommandCount; ++i) {
    const auto command = static_cast<Command>(i);
    view_.SetMenuItemEnabled(command, MenuItemEnabled(command));
    if (HasButton(command)) view_.SetButtonEnabled(command, ButtonEnabled(command));
  }
}

void WindowModel::EnterState(WindowState state) {
  state_ = state;
  if (state == WindowState::Busy || state == WindowState::AboutAtStart) {
    if (core_ != nullptr) core_->ClearStop();
  } else if (state == WindowState::Idle) {
    // Idle, the title is the program's name: the last step's label would read as a title
    // fragment.
    SetTitleText(kTitle);
    connecting_ = false;
    if (core_ != nullptr) {
      // After a Stop the next command asks for the port again.
      if (core_->Stopped()) core_->ForgetPort();
      const uint16_t port = core_->PortNumber();
      SetPanel(StatusPanel::Port,
               port >= 1 && port <= 4 ? " COM" + std::to_string(port) : std::string());
    }
  }
  ApplyEnabled();
}

void WindowModel::SetPanel(StatusPanel panel, const std::string& text) {
  panels_[static_cast<size_t>(panel)] = text;
  view_.SetStatusPanel(panel, text);
}

void WindowModel::SetTitleText(const std::string& text) {
  if (text == title_) return;
  title_ = text;
  view_.SetTitle(title_);
}

// ----- commands

void WindowModel::Invoke(Command command) {
  if (command == Command::Stop) {
    if (ButtonEnabled(Command::Stop)) Stop();
    return;
  }
  if (!MenuItemEnabled(command) || (Busy() && HasButton(command))) return;
  switch (command) {
    case Command::Open:
      return Open();
    case Command::Program:
      return Program();
    case Command::Test:
      return Test();
    case Command::Restart:
      return Restart();
    case Command::RestoreSettings:
      return RestoreSettings();
    case Command::CheckSettings:
      return ToggleCheckSettings();
    case Command::Exit:
      view_.CloseWindow();
      return;
    case Command::About:
      return About();
    case Command::RunReports:
      return RunReports();
    case Command::Stop:
      return;
  }
}

bool WindowModel::CloseRequested() {
  // While a command (or the start-up work) runs the window stays: closing would pull the
  // program out from under the update.
  if (Busy()) return false;
  view_.ShowWaitBox(false);
  return true;
}

void WindowModel::RunCommand(Command command, const std::function<Outcome(Core&)>& work) {
  if (Busy() || core_ == nullptr) return;
  EnterState(WindowState::Busy);
  RunWork(command, work);
  EnterState(WindowState::Idle);
  if (quitRequested_) view_.CloseWindow();
}

Outcome WindowModel::RunWork(Command command, const std::function<Outcome(Core&)>& work) {
  Core& core = *core_;
  const char* name = ReportName(command);
  portDialogCancelled_ = false;
  commandLines_.clear();
  infoBoxShown_ = false;
  session_.Begin(core, name);
  const Outcome outcome = work(core);
  // A port that did not open says why, unless the person cancelled the dialog; it is
  // forgotten, so that the next command asks for a port again.
  const PortTrouble port = session_.Port(core, outcome);
  std::string label;
  std::string reason;
  if (port.StatusLine(core.PortNumber(), log_.ColumnCount(), label, reason)) {
    log_.AddLine(label);
    log_.SetStatus(reason, texts::kStatusWidth);
  }
  lines_->Flush();
  const ReportSaved saved = session_.Save(core, outcome, reportDir_, ExitCode(outcome));
  lastReport_ = saved.written;
  const std::string told = saved.Told(false);
  if (!told.empty()) {
    // As tavrino-cli tells it: on standard error, before the closing line.
    if (echo_ != nullptr) *echo_ << std::flush;
    if (err_ != nullptr) *err_ << "tavrino: " << told << std::endl;
  }
  if (port.ForgetPort()) core.ForgetPort();
  for (const std::string& line : commandLines_) {
    if (StartsWith(line, "Cut short: the panel's program")) updateCutShort_ = true;
  }
  if (outcome == Outcome::Updated || outcome == Outcome::SameProgram) updateCutShort_ = false;
  const bool portStopped = port.kind == PortTrouble::Kind::LineGone;
  if (!unattended_ && name != nullptr) ClosingBox(command, outcome, portStopped, port);
  return outcome;
}

void WindowModel::ClosingBox(Command command, Outcome outcome, bool portStopped,
                             const PortTrouble& port) {
  if (outcome == Outcome::PortNotOpened && portDialogCancelled_) return;
  std::string unfinished;
  std::string lastStatus;
  for (size_t i = 0; i < commandLines_.size(); ++i) {
    if (commandLines_[i] == kFinishesTheWork && i > 0) unfinished = commandLines_[i - 1];
  }
  // The last line that carries a status: what the display ended on.
  for (auto it = commandLines_.rbegin(); it != commandLines_.rend(); ++it) {
    if (*it != kFinishesTheWork && !StartsWith(*it, "Cut short") &&
        !StartsWith(*it, "Not finished")) {
      lastStatus = Decoded(*it);
      break;
    }
  }
  // A box the core showed already (a file that cannot be opened, a version out of range)
  // has told what happened; only work left undone still needs saying.
  if (infoBoxShown_ && unfinished.empty()) return;
  std::string text =
      FailureText(ReportName(command), outcome, portStopped, lastStatus, Decoded(unfinished));
  if (text.empty()) return;
  if (outcome == Outcome::PortNotOpened && !portStopped) {
    const std::string message = port.Message(core_ != nullptr ? core_->PortNumber() : 0);
    if (!message.empty()) text += "\n\n" + message;
  }
  view_.ShowBox(Box{BoxKind::Failure, "Not completed", text, {}});
}

void WindowModel::Open() {
  RunCommand(Command::Open, [](Core& core) { return core.ChooseFile(); });
}

void WindowModel::Program() {
  RunCommand(Command::Program, [](Core& core) { return core.Program(); });
}

void WindowModel::Test() {
  RunCommand(Command::Test, [](Core& core) { return core.Test(); });
}

void WindowModel::Restart() {
  RunCommand(Command::Restart, [](Core& core) { return core.Restart(); });
}

void WindowModel::RestoreSettings() {
  if (Busy() || core_ == nullptr) return;
  std::string folderProblem;
  const BackupChoice choice = ListBackups(folderProblem);
  std::string path;
  size_t index = 0;
  switch (view_.ChooseBackup(choice, index)) {
    case BackupAnswer::Cancelled:
      return;
    case BackupAnswer::Chosen:
      if (index >= choice.entries.size()) return;
      path = choice.entries[index].path;
      break;
    case BackupAnswer::OtherFile: {
      const FileChoice file{BackupChoice::kTitle,
                            "Settings backup (*.tavrec)",
                            "*.tavrec",
                            choice.folder.empty() ? "." : choice.folder,
                            {},
                            false};
      if (!view_.ChooseFile(file, path)) return;
      break;
    }
  }
  // A fresh log: the lines of the command before would read as this restore's.
  log_.Clear();
  SetPanel(StatusPanel::File, {});
  RunCommand(Command::RestoreSettings, [path](Core& core) { return core.Restore(path); });
}

void WindowModel::Stop() {
  // Only the flag: the running command notices it at its next wait and winds down.
  if (view_.ShowBox(Box{BoxKind::Question, "Question", "Abort ?", {}}) && core_ != nullptr)
    core_->RequestStop();
}

void WindowModel::ToggleCheckSettings() {
  checkSettings_ = !checkSettings_;
  preferences_.SetCheckSettingsAfterWriting(checkSettings_);
  if (core_ != nullptr) core_->SetCheckSettings(checkSettings_);
  view_.SetChecked(Command::CheckSettings, checkSettings_);
}

void WindowModel::About() {
  view_.ShowBox(Box{BoxKind::Information, "Information", BoxText(AboutText()), {}});
}

void WindowModel::RunReports() {
  if (reportDir_.empty()) {
    view_.ShowBox(Box{BoxKind::Information,
                      "Information",
                      "No run reports are kept: there is no folder for them.",
                      {}});
    return;
  }
  // The folder may not be there before the first report.
  const os::Failure failed = os::MakePrivateDir(reportDir_);
  if (!failed.empty()) {
    view_.ShowBox(Box{BoxKind::Information, "Information", failed, {}});
    return;
  }
  if (view_.OpenFolder(reportDir_.string())) return;
  // Nothing shows the folder (no file manager, or none that could start): the person must
  // still learn where the reports are, and be able to take the path along.
  view_.ShowBox(Box{BoxKind::Information, "Information",
                    "No file manager could be started to show the run reports.\n\n"
                    "They are in the folder:",
                    reportDir_.string()});
}

// ----- start

StartResult WindowModel::Start(const std::vector<std::string>& args) {
  StartResult result;
  if (core_ == nullptr) return result;
  Core& core = *core_;
  if (args.size() == 1) {
    EnterState(WindowState::Busy);
    view_.ShowWindow();
    // The whole path: cutting it short could name, and open, another file.
    RunRequest request;
    request.file = args[0];
    request.checkSettings = checkSettings_;
    core.Use(request);
    RunWork(Command::Open, [](Core& c) { return c.LoadFile(); });
    EnterState(WindowState::Idle);
  } else if (args.size() == 2) {
    const uint16_t port = PortNumberArgument(args[1]);
    if (port == 0) {
      view_.ShowWindow();  // stays as built: no file, no box, no message
      return result;
    }
    RunRequest request;
    request.file = args[0];
    request.port = port;
    request.tryFastSpeeds = true;
    request.unattended = true;
    request.checkSettings = checkSettings_;
    core.Use(request);
    EnterState(WindowState::Busy);
    view_.ShowWindow();
    unattended_ = true;
    const Outcome outcome = RunWork(Command::Program, [](Core& c) { return c.Program(); });
    unattended_ = false;
    const bool portStopped =
        outcome == Outcome::PortNotOpened && core.LastPortFailure().error == SerialError::LineGone;
    EnterState(WindowState::Idle);
    // The last line of standard output, as tavrino-cli ends a command.
    if (echo_ != nullptr) *echo_ << ClosingLine(outcome, portStopped) << std::endl;
    // The caller learns whether the panel was updated, not just that the program ran.
    result.quit = true;
    result.exitCode = ExitCode(outcome);
  } else {
    // Nothing to stop while the About box is open.
    EnterState(WindowState::AboutAtStart);
    view_.ShowWindow();
    About();
    EnterState(WindowState::Idle);
  }
  if (quitRequested_) result.quit = true;
  return result;
}

// ----- what the core asks

bool WindowModel::AskUser(const std::string& text, bool infoOnly) {
  if (infoOnly) {
    infoBoxShown_ = true;
    view_.ShowBox(Box{BoxKind::Information, "Information", BoxText(text), {}});
    return false;
  }
  return view_.ShowBox(Box{BoxKind::Question, "Question", BoxText(text), {}});
}

void WindowModel::ProcessMessages() {
  view_.ProcessMessages();
}

void WindowModel::ShowFile(const std::string& path) {
  // The path is the operating system's string, not a code-page text; a blank keeps it off
  // the panel's edge.
  SetPanel(StatusPanel::File, path.empty() ? std::string() : " " + path);
}

void WindowModel::ShowFileVersion(const std::string& text) {
  label_ = Decoded(text);
  view_.SetVersionLabel(label_);
}

void WindowModel::ShowPortSpeed(const std::string& text) {
  portSpeed_ = Decoded(text);
  // Connecting may take half a minute: each speed the link tries is one more attempt.
  if (connecting_) {
    ++connectAttempt_;
    SetPanel(StatusPanel::Port, portSpeed_ + ", attempt " + std::to_string(connectAttempt_));
  } else {
    SetPanel(StatusPanel::Port, portSpeed_);
  }
}

void WindowModel::OnLogChanged(const StatusLog& log, StatusLogView::Change change) {
  SetTitleText(StatusLog::Trimmed(log.Title()));
  const std::string& line = log.Line(log.CurrentLine());
  // "Program in panel: ???" alone reads as a fault of the tool: the panel's version record
  // is erased, and the line under it says why that may be. Added once the status is set,
  // before the core's next line.
  if (change == StatusLogView::Change::Status && StartsWith(line, kPanelProgramLabel) &&
      StatusOf(line, kPanelProgramLabel) == "???") {
    log_.AddLine(updateCutShort_ ? "??? : no version, the update cut short left it erased"
                                 : "??? : no version: a blank panel, or an update cut short");
    return;
  }
  const bool connecting =
      StartsWith(line, "Connecting:") && StatusLog::Trimmed(line) == "Connecting:";
  if (connecting && !connecting_) {
    connecting_ = true;
    connectAttempt_ = 1;
    SetPanel(StatusPanel::Port, portSpeed_ + ", attempt 1");
  } else if (!connecting && connecting_) {
    connecting_ = false;
    SetPanel(StatusPanel::Port, portSpeed_);
  }
}

void WindowModel::ShowWaitBox(bool visible) {
  view_.ShowWaitBox(visible);
}

bool WindowModel::ChooseFirmwareFile(std::string& path) {
  const FileChoice choice{"Choose QZ-17 program", "QZ-17 program (*.17)", "*.17", ".", path, true};
  return view_.ChooseFile(choice, path);
}

bool WindowModel::ChoosePortDialog(const std::array<bool, 4>& available, uint16_t& port,
                                   bool& tryFastSpeeds) {
  std::array<PortEntry, 4> entries;
  for (uint16_t n = 1; n <= 4; ++n) {
    const std::string device = core_->DeviceOf(n);
    PortEntry& entry = entries[n - 1];
    entry.label = "COM&" + std::to_string(n);
    entry.device = device;
    entry.enabled = available[n - 1];
    if (!entry.enabled) entry.reason = PortReason(core_->LastProbe(n), device);
  }
  const AdapterOffer adapter = OfferAdapter(core_->Port(), available);
  // Taking the offer maps the port for this session only: nothing is saved.
  auto take = [this](uint16_t n, const std::string& device) {
    const SerialError error = core_->TryDevice(n, device);
    PortEntry entry;
    entry.device = device;
    entry.enabled = error == SerialError::None;
    if (!entry.enabled) entry.reason = PortReason(error, device);
    return entry;
  };
  PortDialog dialog(entries, tryFastSpeeds, PortOffer{adapter.com, adapter.device, adapter.name},
                    take);
  if (!view_.ChoosePort(dialog) || dialog.Checked() == 0) {
    portDialogCancelled_ = true;
    session_.PortDialogCancelled();
    return false;
  }
  port = dialog.Checked();
  tryFastSpeeds = dialog.FastSpeeds();
  return true;
}

void WindowModel::RequestQuit() {
  // The window closes once the running command has ended.
  quitRequested_ = true;
  if (!Busy()) view_.CloseWindow();
}

void WindowModel::LineInFull(const std::string& text) {
  lines_->InFull(text);
}

void WindowModel::OnStatusLine(const std::string& line) {
  if (echo_ != nullptr) *echo_ << Cp1250ToUtf8(line) << std::endl;
  commandLines_.push_back(line);
  session_.Line(line);
}

void WindowModel::OnLineInFull(const std::string& text) {
  if (echo_ != nullptr) *echo_ << std::flush;
  if (err_ != nullptr) *err_ << "tavrino: " << text << std::endl;
  session_.InFull(text);
}

}  // namespace tavrino::window
