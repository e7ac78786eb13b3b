// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The main window on Qt: a view of window::WindowModel. It builds the buttons and menus
// from the model's tables, draws what the model sets, and hands every click, item, key and
// close request to the model; it decides nothing itself.
#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <string>

#include "ui/model/WindowModel.h"
#include "ui/model/WindowView.h"

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QToolButton;
class QUrl;

namespace tavrino::ui {

class BackupChooser;
class Modals;
class PortDialogBox;
class StatusLogWidget;
class WaitBox;

class MainWindow : public QMainWindow, public window::WindowView {
  Q_OBJECT

 public:
  // Everything modal goes through modals.
  explicit MainWindow(Modals& modals, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The model the person's input goes to; set once it is built over this view.
  void SetModel(window::WindowModel& model) { model_ = &model; }

  // How a folder is shown in the file manager; QDesktopServices::openUrl unless a test puts
  // in its own.
  std::function<bool(const QUrl& folder)> openFolder;

  // What the tests and the screenshots look at.
  QToolButton* Button(window::Command command) const;
  QAction* Action(window::Command command) const;
  QMenu* MenuOf(window::Menu menu) const;
  QLabel* VersionLabel() const { return versionLabel_; }
  QLabel* Panel(window::StatusPanel panel) const { return panels_[static_cast<size_t>(panel)]; }
  StatusLogWidget* StatusDisplay() const { return statusView_; }
  PortDialogBox* PortBox() const { return portBox_; }
  BackupChooser* Backups() const { return backups_; }
  WaitBox* Wait() const { return wait_; }
  QFileDialog* FileDialog() const { return fileDialog_; }

  // window::WindowView
  void ShowWindow() override;
  void CloseWindow() override;
  void SetTitle(const std::string& text) override;
  void SetVersionLabel(const std::string& text) override;
  void SetStatusPanel(window::StatusPanel panel, const std::string& text) override;
  void SetButtonEnabled(window::Command command, bool enabled) override;
  void SetMenuItemEnabled(window::Command command, bool enabled) override;
  void SetMenuEnabled(window::Menu menu, bool enabled) override;
  void SetChecked(window::Command command, bool checked) override;
  StatusLogView& PrepareStatusDisplay(StatusLog& log) override;
  void ProcessMessages() override;
  bool ShowBox(const window::Box& box) override;
  void ShowWaitBox(bool visible) override;
  bool ChooseFile(const window::FileChoice& choice, std::string& path) override;
  window::BackupAnswer ChooseBackup(const window::BackupChoice& choice, size_t& index) override;
  bool ChoosePort(window::PortDialog& dialog) override;
  bool OpenFolder(const std::string& path) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildButtons(QWidget* area);
  void BuildMenus();
  void BuildStatusBar();
  void Invoke(window::Command command);

  Modals& modals_;
  window::WindowModel* model_ = nullptr;
  std::map<window::Command, QToolButton*> buttons_;
  std::map<window::Command, QAction*> actions_;
  std::array<QMenu*, 2> menus_{};
  QLabel* versionLabel_ = nullptr;
  StatusLogWidget* statusView_ = nullptr;
  std::array<QLabel*, 2> panels_{};
  QFileDialog* fileDialog_ = nullptr;
  PortDialogBox* portBox_ = nullptr;
  BackupChooser* backups_ = nullptr;
  WaitBox* wait_ = nullptr;
};

}  // namespace tavrino::ui
