// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The Windows main window: five picture buttons with hints, the menu and its keys, the
// version label, the status display and the two-panel status bar; the command handlers,
// the busy and idle states, and the front end the core talks to.
#include <windows.h>

#include <array>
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
#include "ui/win32/Dialogs.h"
#include "ui/win32/PortDialog.h"
#include "ui/win32/StatusDisplay.h"

namespace tavrino {
class Core;
}

namespace tavrino::ui::win {

struct StartResult {
  bool quit = false;  // end the program now, without entering the message loop
  int exitCode = 0;   // the process exit status when quit
};

class MainWindow : public FrontEnd {
 public:
  explicit MainWindow(StatusLog& log);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window (hidden). False when the system refused.
  bool Create();
  HWND Window() const { return window_; }
  // The core the commands run on; it is built over this window (its FrontEnd).
  void Attach(Core& core);
  // Every finished status line to out (UTF-8, one a line); what a line had no room for and
  // where the run report went to err. Null: nowhere.
  void SetEcho(std::ostream* out, std::ostream* err) {
    echo_ = out;
    err_ = err;
  }
  void SetRunReportDir(const std::filesystem::path& dir) { reportDir_ = dir; }

  // The start: acts on the command-line arguments (after the program's name) as the Linux
  // window does; the window is shown before any work.
  StartResult Start(const std::vector<std::string>& args);
  // One pass of the message loop's filter: the keys of the menu and Ctrl+S, the wait box.
  // True when the message was taken and must not be dispatched.
  bool PreTranslate(MSG& msg);
  bool QuitRequested() const { return quitRequested_; }

  // FrontEnd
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

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void BuildMenu();
  void BuildChildren();
  void OnCommand(int id);

  // Busy: the commands off, Stop on, the stop flag cleared. Idle: the reverse; a stopped
  // command forgets the port.
  void AllDisable();
  void AllEnable();
  void SetCommandsEnabled(bool enabled);
  bool Busy() const { return busy_; }
  // Busy state around one command; refuses to start while another runs.
  void RunCommand(const char* command, const std::function<Outcome(Core&)>& work);
  Outcome RunWork(const char* command, const std::function<Outcome(Core&)>& work);
  void OnStatusLine(const std::string& line);
  void OnLineInFull(const std::string& text);
  void SetPanel(int panel, const std::wstring& text);

  void OpenClick();
  void RestoreClick();
  void AboutClick();
  void StopClick();
  void RunReportsClick();
  void CheckSettingsClick();

  StatusLog& log_;
  Core* core_ = nullptr;
  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  HMENU programming_ = nullptr;
  HMENU help_ = nullptr;
  HACCEL keys_ = nullptr;
  std::array<HWND, 5> buttons_{};
  std::array<HICON, 5> pictures_{};
  HWND tooltip_ = nullptr;
  HWND label_ = nullptr;
  HWND statusBar_ = nullptr;
  HFONT labelFont_ = nullptr;
  StatusDisplay display_;
  WaitBox wait_;
  PortDialog ports_;
  std::unique_ptr<StatusLineTap> lines_;
  std::array<std::wstring, 2> panelTexts_;
  bool busy_ = false;
  bool quitRequested_ = false;
  bool checkSettings_ = false;
  std::ostream* echo_ = nullptr;
  std::ostream* err_ = nullptr;
  std::filesystem::path reportDir_;
  CommandSession session_{"tavrino"};
};

// "Tavrino 4.06 2006-06-03" CR "FLASH updating software for QZ-17".
std::string AboutText();
// The text of --help and --version for the Windows program.
std::string UsageText();
std::string VersionText();

}  // namespace tavrino::ui::win
