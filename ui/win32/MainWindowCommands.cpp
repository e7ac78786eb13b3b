// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's commands, its busy and idle states, the start, and the front end the
// core uses.
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include "frontend/Cp1250.h"
#include "frontend/Texts.h"
#include "run/Core.h"
#include "serial/PortArgument.h"
#include "serial/PortDiscovery.h"
#include "state/RecordStore.h"
#include "ui/win32/Ids.h"
#include "ui/win32/MainWindow.h"
#include "ui/win32/Preference.h"
#include "ui/win32/WinText.h"

namespace tavrino::ui::win {
namespace {

// At most this many messages in one pass of the pump, so that a flood of them (a held key)
// cannot keep the command from going on.
constexpr int kMessagesPerPass = 256;

// The COM port name a device opens ("COM7" for "\\.\COM7"); empty for any other device.
std::string ComName(const std::string& device) {
  std::string name = device;
  if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
  if (name.size() < 4 || name.compare(0, 3, "COM") != 0 ||
      name.find_first_not_of("0123456789", 3) != std::string::npos)
    return {};
  return name;
}

}  // namespace

void MainWindow::OnCommand(int command) {
  switch (command) {
    case id::kOpen:
      OpenClick();
      break;
    case id::kProgram:
      RunCommand("Program", [](Core& core) { return core.Program(); });
      break;
    case id::kTest:
      RunCommand("Test", [](Core& core) { return core.Test(); });
      break;
    case id::kRestart:
      RunCommand("Restart", [](Core& core) { return core.Restart(); });
      break;
    case id::kRestore:
      RestoreClick();
      break;
    case id::kStop:
    case id::kStopKey:
      // The key works only while there is something to stop, as the button does.
      if (Busy() && IsWindowEnabled(buttons_[4])) StopClick();
      break;
    case id::kCheckSettings:
      CheckSettingsClick();
      break;
    case id::kExit:
      if (!Busy()) PostMessageW(window_, WM_CLOSE, 0, 0);
      break;
    case id::kAbout:
      if (!Busy()) AboutClick();
      break;
    case id::kRunReports:
      if (!Busy()) RunReportsClick();
      break;
    default:
      break;
  }
}

void MainWindow::SetCommandsEnabled(bool enabled) {
  // The menus as a whole, so that no key reaches a command either.
  const UINT state = MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED);
  EnableMenuItem(menu_, 0, state);
  EnableMenuItem(menu_, 1, state);
  DrawMenuBar(window_);
  for (size_t i = 0; i < 4; ++i) EnableWindow(buttons_[i], enabled);
  EnableWindow(buttons_[4], !enabled);
}

void MainWindow::AllDisable() {
  busy_ = true;
  SetCommandsEnabled(false);
  // A disabled button keeps no focus: the window takes it, so that Ctrl+S reaches it.
  SetFocus(window_);
  if (core_ != nullptr) core_->ClearStop();
}

void MainWindow::AllEnable() {
  busy_ = false;
  SetCommandsEnabled(true);
  // Idle, the title is the program's name: the last step's label would read as a fragment.
  SetWindowTextW(window_, L"Tavrino");
  if (core_ == nullptr) return;
  // After a Stop the next command asks for the port again.
  if (core_->Stopped()) core_->ForgetPort();
  const uint16_t port = core_->PortNumber();
  SetPanel(1, port >= 1 && port <= 4 ? L" COM" + std::to_wstring(port) : std::wstring());
}

void MainWindow::RunCommand(const char* command, const std::function<Outcome(Core&)>& work) {
  // Disabled buttons and menus deliver no commands; this also turns away a queued key.
  if (Busy() || core_ == nullptr) return;
  AllDisable();
  RunWork(command, work);
  AllEnable();
  if (quitRequested_ && window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
}

Outcome MainWindow::RunWork(const char* command, const std::function<Outcome(Core&)>& work) {
  Core& core = *core_;
  session_.Begin(core, command);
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
  const std::string told = saved.Told(false);
  if (!told.empty()) {
    if (echo_ != nullptr) *echo_ << std::flush;
    if (err_ != nullptr) *err_ << "tavrino: " << told << std::endl;
  }
  if (port.ForgetPort()) core.ForgetPort();
  return outcome;
}

void MainWindow::OnStatusLine(const std::string& line) {
  if (echo_ != nullptr) *echo_ << Cp1250ToUtf8(line) << std::endl;
  session_.Line(line);
}

void MainWindow::LineInFull(const std::string& text) {
  lines_->InFull(text);
}

void MainWindow::OnLineInFull(const std::string& text) {
  if (echo_ != nullptr) *echo_ << std::flush;
  if (err_ != nullptr) *err_ << "tavrino: " << text << std::endl;
  session_.InFull(text);
}

void MainWindow::OpenClick() {
  RunCommand(nullptr, [](Core& core) { return core.ChooseFile(); });
}

void MainWindow::RestoreClick() {
  if (Busy() || core_ == nullptr) return;
  // The backups the tool keeps itself, where they are; the person may go anywhere else.
  os::Failure noFolder;
  const std::filesystem::path backups = state::RecordStore().Dir(state::Folder::Backups, noFolder);
  std::error_code missing;
  const std::wstring folder = !backups.empty() && std::filesystem::is_directory(backups, missing)
                                  ? backups.wstring()
                                  : std::wstring();
  std::string path;
  if (!ChooseFile(window_, L"Choose settings backup", L"Settings backup", L"*.tavrec", folder,
                  path))
    return;
  RunCommand("Restore", [path](Core& core) { return core.Restore(path); });
}

void MainWindow::AboutClick() {
  AskBox(window_, AboutText(), true);
}

void MainWindow::StopClick() {
  // Only the flag: the running command notices it at its next wait and winds down.
  if (AskBox(window_, "Abort ?", false) && core_ != nullptr) core_->RequestStop();
}

void MainWindow::CheckSettingsClick() {
  if (Busy()) return;
  checkSettings_ = !checkSettings_;
  CheckMenuItem(programming_, id::kCheckSettings,
                MF_BYCOMMAND | (checkSettings_ ? MF_CHECKED : MF_UNCHECKED));
  if (core_ != nullptr) core_->SetCheckSettings(checkSettings_);
  if (!SaveCheckSettingsPreference(checkSettings_))
    AskBox(window_,
           "The choice could not be kept for the next start: it holds until the program ends.",
           true);
}

void MainWindow::RunReportsClick() {
  if (reportDir_.empty()) {
    AskBox(window_, "No run reports are kept: there is no folder for them.", true);
    return;
  }
  // The folder may not be there before the first report.
  const os::Failure failed = os::MakePrivateDir(reportDir_);
  if (!failed.empty()) {
    AskBox(window_, failed, true);
    return;
  }
  const std::wstring folder = reportDir_.wstring();
  const auto opened = reinterpret_cast<INT_PTR>(
      ShellExecuteW(window_, L"explore", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (opened > 32) return;
  // Explorer could not show it: the person must still learn where the reports are, in a
  // box whose text can be selected and copied.
  AskBox(window_,
         "Explorer could not be started to show the run reports.\n\nThey are in the folder\n" +
             reportDir_.string(),
         true);
}

bool MainWindow::AskUser(const std::string& text, bool infoOnly) {
  return AskBox(window_, text, infoOnly);
}

void MainWindow::ProcessMessages() {
  MSG msg;
  for (int n = 0; n < kMessagesPerPass && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
    if (msg.message == WM_QUIT) {
      // Asked to end while a command runs: it ends once the command has.
      quitRequested_ = true;
      continue;
    }
    if (PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void MainWindow::ShowFile(const std::string& path) {
  // A blank keeps the path off the panel's edge.
  SetPanel(0, path.empty() ? std::wstring() : L" " + PathToWide(path));
}

void MainWindow::ShowFileVersion(const std::string& text) {
  SetWindowTextW(label_, FromCp1250(text).c_str());
}

void MainWindow::ShowPortSpeed(const std::string& text) {
  SetPanel(1, FromCp1250(text));
}

void MainWindow::ShowWaitBox(bool visible) {
  wait_.Show(window_, visible);
}

bool MainWindow::ChooseFirmwareFile(std::string& path) {
  return ChooseFile(window_, L"Choose QZ-17 program", L"QZ-17 program", L"*.17", L"", path);
}

bool MainWindow::ChoosePortDialog(const std::array<bool, 4>& available, uint16_t& port,
                                  bool& tryFastSpeeds) {
  const std::map<std::string, std::wstring> names = FriendlyPortNames();
  auto describe = [&names](const std::string& device) {
    std::wstring text = PathToWide(device);
    const auto named = names.find(ComName(device));
    if (named != names.end()) text += L"  " + named->second;
    return text;
  };
  std::array<PortLine, 4> lines;
  std::array<std::string, 4> devices;
  for (uint16_t n = 1; n <= 4; ++n) {
    devices[n - 1] = core_->DeviceOf(n);
    lines[n - 1].device = describe(devices[n - 1]);
    if (!available[n - 1])
      lines[n - 1].reason = Utf8ToWide(UnavailableReason(core_->LastProbe(n), std::string()));
  }
  // A port of this computer that none of COM1..COM4 opens (a USB adapter is usually COM5 or
  // above), offered in place of the first of them that does not open.
  PortOffer offer;
  for (uint16_t n = 1; n <= 4 && offer.port == 0; ++n) {
    if (available[n - 1]) continue;
    for (const SerialDeviceInfo& info : DiscoverSerialDevices()) {
      if (info.mayOpen != Answer::Yes) continue;
      bool used = false;
      for (const std::string& device : devices) used = used || SameDevice(device, info.device);
      if (used) continue;
      offer.port = n;
      offer.device = info.device;
      const std::string com = ComName(info.device);
      const auto named = names.find(com);
      offer.name = Utf8ToWide(com) + (named != names.end() ? L" (" + named->second + L")" : L"");
      break;
    }
  }
  // Taking the offer maps the port for this session only: nothing is saved.
  auto take = [this, &describe](uint16_t n, const std::string& device) {
    const SerialError error = core_->TryDevice(n, device);
    return PortLine{describe(device), error == SerialError::None
                                          ? std::wstring()
                                          : Utf8ToWide(UnavailableReason(error, std::string()))};
  };
  const bool chosen = ports_.Choose(window_, available, lines, offer, take, port, tryFastSpeeds);
  if (!chosen) session_.PortDialogCancelled();
  return chosen;
}

void MainWindow::RequestQuit() {
  // The window closes once the running command has ended.
  quitRequested_ = true;
  if (!Busy() && window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
}

StartResult MainWindow::Start(const std::vector<std::string>& args) {
  Core& core = *core_;
  StartResult result;
  display_.Initialize(lines_.get());
  if (args.size() == 1) {
    AllDisable();
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    // The whole path: cutting it short could name, and open, another file.
    RunRequest request;
    request.file = args[0];
    request.checkSettings = checkSettings_;
    core.Use(request);
    RunWork(nullptr, [](Core& c) { return c.LoadFile(); });
    AllEnable();
  } else if (args.size() == 2) {
    const uint16_t port = PortNumberArgument(args[1]);
    if (port == 0) {
      ShowWindow(window_, SW_SHOW);  // stays as created: no file, no box, no message
      return result;
    }
    RunRequest request;
    request.file = args[0];
    request.port = port;
    request.tryFastSpeeds = true;
    request.unattended = true;
    request.checkSettings = checkSettings_;
    core.Use(request);
    AllDisable();
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    const Outcome outcome = RunWork("Program", [](Core& c) { return c.Program(); });
    const bool portStopped =
        outcome == Outcome::PortNotOpened && core.LastPortFailure().error == SerialError::LineGone;
    AllEnable();
    // The last line of standard output, as tavrino-cli ends a command.
    if (echo_ != nullptr) *echo_ << ClosingLine(outcome, portStopped) << std::endl;
    // The caller learns whether the panel was updated, not just that the program ran.
    result.quit = true;
    result.exitCode = ExitCode(outcome);
  } else {
    AllDisable();
    EnableWindow(buttons_[4], FALSE);  // nothing to stop while the About box is open
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    AboutClick();
    AllEnable();
  }
  if (quitRequested_) result.quit = true;
  return result;
}

}  // namespace tavrino::ui::win
