// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Every modal thing the Qt window shows goes through one Modals object: the boxes, the port
// dialog, the backup chooser and the file dialogs. The program uses WidgetModals (a person
// answers); the view's tests put in their own answers instead.
#include <QString>
#include <cstddef>
#include <memory>
#include <string>

#include "ui/model/PortDialog.h"
#include "ui/model/WindowView.h"

class QFileDialog;
class QMessageBox;
class QWidget;

namespace tavrino::ui {

class BackupChooser;
class PortDialogBox;

class Modals {
 public:
  virtual ~Modals() = default;
  // See WindowView::ShowBox.
  virtual bool ShowBox(QWidget* parent, const window::Box& box) = 0;
  virtual bool ChoosePort(PortDialogBox& box, window::PortDialog& dialog) = 0;
  // The file dialog, pre-filled with path (an operating-system path); false when cancelled.
  virtual bool ChooseFile(QFileDialog& dialog, std::string& path) = 0;
  virtual window::BackupAnswer ChooseBackup(BackupChooser& chooser,
                                            const window::BackupChoice& choice, size_t& index) = 0;
};

// The real thing: modal widgets that wait for a person.
class WidgetModals : public Modals {
 public:
  bool ShowBox(QWidget* parent, const window::Box& box) override;
  bool ChoosePort(PortDialogBox& box, window::PortDialog& dialog) override;
  bool ChooseFile(QFileDialog& dialog, std::string& path) override;
  window::BackupAnswer ChooseBackup(BackupChooser& chooser, const window::BackupChoice& choice,
                                    size_t& index) override;
};

// Hides the completion lists of a file dialog's name field (after the dialog has ended).
void HideCompletions(QWidget& dialog);

// The box ShowBox shows, ready to exec(): title, icon, buttons, default and escape buttons;
// the copyable text selectable.
std::unique_ptr<QMessageBox> MakeBox(QWidget* parent, const window::Box& box);
// What the box's answer means: true only when a question box ended with "&Yes".
bool BoxAnswer(QMessageBox& message, const window::Box& box);

}  // namespace tavrino::ui
