// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The Restore chooser: the settings backups this computer keeps, each with its time, panel
// and data code, in the backups folder; "Other file..." for one kept elsewhere.
#include <QDialog>
#include <cstddef>

#include "ui/model/WindowView.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tavrino::ui {

class BackupChooser : public QDialog {
  Q_OBJECT

 public:
  explicit BackupChooser(QWidget* parent = nullptr);

  // Fills the list from choice, the newest selected.
  void Show(const window::BackupChoice& choice);
  // Show, then modal; index gets the entry chosen.
  window::BackupAnswer Choose(const window::BackupChoice& choice, size_t& index);

  QTreeWidget* List() const { return list_; }
  QLabel* FolderLine() const { return folder_; }
  QPushButton* RestoreButton() const { return restore_; }
  QPushButton* OtherFileButton() const { return other_; }
  // The entry selected and usable; -1: none.
  int Selected() const;

 private:
  void SelectionChanged();

  QLabel* folder_;
  QTreeWidget* list_;
  QPushButton* restore_;
  QPushButton* other_;
  QPushButton* cancel_;
  bool otherFile_ = false;
};

}  // namespace tavrino::ui
