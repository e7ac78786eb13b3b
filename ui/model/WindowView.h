// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the window model asks of a desktop view. The model decides everything a person
// sees and answers; the view only draws it on its toolkit and brings the person's input
// back.
//
// How a view plugs in:
//  1. Implement WindowView on the toolkit. Build the window from ui/model/Layout.h, the
//     menus from MenuEntries() and the picture buttons from Buttons() (ui/model/Commands.h),
//     with MenuItemText() and Hint().
//  2. Build the model over the view, the core over the model (the model is the core's
//     FrontEnd), then attach:
//       WindowModel model(view, log, preferences);
//       Core core(backend, clock, model, log);
//       model.Attach(core);
//  3. Send the person's input to the model: a button, a menu item or its key ->
//     model.Invoke(command); Ctrl+S while the main window is active -> Invoke(Command::Stop)
//     (the model ignores what is disabled); the window's close request -> close only when
//     model.CloseRequested() says so.
//  4. Call model.Start(args) once, after the window exists; then run the message loop
//     until the model calls CloseWindow(), or end with the exit status Start returned.
// Everything runs on the one user-interface thread: a command runs inside Invoke, and the
// view serves its messages (Stop, repaints) only in ProcessMessages().
//
// Texts given to the view are UTF-8, lines broken with '\n'; menu and button texts carry
// their "&" mnemonic. Paths are the operating system's strings, never cut short.
#include <cstddef>
#include <string>
#include <vector>

#include "frontend/StatusLog.h"
#include "ui/model/Commands.h"

namespace tavrino::window {

class PortDialog;

enum class StatusPanel { File = 0, Port = 1 };

enum class BoxKind {
  Information,  // "Information", one "&Ok"
  Question,     // "Question", "&Yes" (default) and "&No" (also Escape and closing)
  Failure,      // "Not completed", a warning icon, one "&Ok": a command ended without its work done
};

struct Box {
  BoxKind kind = BoxKind::Information;
  std::string title;
  std::string text;
  // A text the person may want to keep, such as a folder's path: shown so that it can be
  // selected and copied (a read-only field, a Copy button). Empty: none.
  std::string copyable;
};

// An open dialog for one file.
struct FileChoice {
  std::string title;       // "Choose QZ-17 program"
  std::string filterName;  // "QZ-17 program (*.17)"
  std::string pattern;     // "*.17"
  std::string folder;      // where it opens
  std::string path;        // pre-filled (may be empty)
  // The dialog opens where the person left it last time (folder only the first time).
  bool rememberFolder = false;
};

// One settings backup as the chooser lists it.
struct BackupEntry {
  std::string path;
  std::string time;      // when it was taken, local time ("2026-12-10 13:55")
  std::string panel;     // the panel it came from ("AT29C040A, 1.04.01 EN")
  std::string dataCode;  // the format of its settings ("104")
  std::string problem;   // why it cannot be used ("checksum wrong"); empty when it can
};

struct BackupChoice {
  static constexpr const char* kTitle = "Choose settings backup";
  std::string folder;                // the backups folder, shown above the list
  std::vector<BackupEntry> entries;  // newest first
};

enum class BackupAnswer { Cancelled, Chosen, OtherFile };

class WindowView {
 public:
  virtual ~WindowView() = default;

  // The main window.
  virtual void ShowWindow() = 0;
  virtual void CloseWindow() = 0;  // the program ends once it has closed
  virtual void SetTitle(const std::string& text) = 0;
  virtual void SetVersionLabel(const std::string& text) = 0;
  // Panel File holds a path: shortened in its middle when it has no room, whole in a hint.
  virtual void SetStatusPanel(StatusPanel panel, const std::string& text) = 0;
  virtual void SetButtonEnabled(Command command, bool enabled) = 0;
  virtual void SetMenuItemEnabled(Command command, bool enabled) = 0;
  virtual void SetMenuEnabled(Menu menu, bool enabled) = 0;
  virtual void SetChecked(Command command, bool checked) = 0;

  // The status display: measures its character cells, gives log its columns and rows
  // (log.SetGeometry) and returns what draws it. Called once, before anything is logged.
  virtual StatusLogView& PrepareStatusDisplay(StatusLog& log) = 0;

  // Serves pending window messages once; never blocks.
  virtual void ProcessMessages() = 0;

  // Modal, centred; true only for "&Yes" of a Question.
  virtual bool ShowBox(const Box& box) = 0;
  // The non-modal "Wait..." box the person cannot close.
  virtual void ShowWaitBox(bool visible) = 0;
  // false when cancelled; path gets the file chosen.
  virtual bool ChooseFile(const FileChoice& choice, std::string& path) = 0;
  // Modal; index gets the entry chosen (Chosen only).
  virtual BackupAnswer ChooseBackup(const BackupChoice& choice, size_t& index) = 0;
  // Modal: shows dialog, reports the person's clicks to it, true on OK (a port checked).
  virtual bool ChoosePort(PortDialog& dialog) = 0;
  // Shows a folder in the desktop's file manager; false when none could be started.
  virtual bool OpenFolder(const std::string& path) = 0;
};

}  // namespace tavrino::window
