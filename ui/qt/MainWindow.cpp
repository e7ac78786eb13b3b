// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QToolButton>
#include <QUrl>

#include "ui/model/Layout.h"
#include "ui/qt/BackupChooser.h"
#include "ui/qt/Modals.h"
#include "ui/qt/PortDialogBox.h"
#include "ui/qt/StatusLogWidget.h"
#include "ui/qt/WaitBox.h"

// Pictures live in a static library: their registration must be pulled in by hand.
static void InitPictures() {
  // Registers the compiled resources, so the ":/tavrino/" paths read by Picture resolve.
  Q_INIT_RESOURCE(tavrino);
}

namespace tavrino::ui {
namespace {

namespace layout = window::layout;
using window::Command;

// The bar's layout leaves no room after its last panel: without a margin the right panel's
// frame ran into the window's edge and its right border was lost.
constexpr int kStatusBarRightMargin = 3;
// The character Ctrl+S types: 'S' is 83, and Ctrl takes 64 off it, giving 19.
constexpr char kCtrlS = 19;

QString Utf8(const std::string& text) {
  return QString::fromStdString(text);
}

// Draws the SVG at kPictureSize square on a transparent pixmap; the painter is ended before the
// pixmap is wrapped in an icon.
QIcon Picture(const char* name) {
  QSvgRenderer renderer(QStringLiteral(":/tavrino/%1.svg").arg(QLatin1String(name)));
  QPixmap pixmap(layout::kPictureSize, layout::kPictureSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  painter.end();
  return QIcon(pixmap);
}

QKeySequence KeyOf(const window::Shortcut& key) {
  if (key.Empty()) return {};
  int modifiers = 0;
  if (key.ctrl) modifiers |= Qt::CTRL;
  if (key.alt) modifiers |= Qt::ALT;
  // Qt numbers its letter keys and its function keys in a row: letter 'C' gives Key_A + 2 = Key_C,
  // function 5 gives Key_F1 + 4 = Key_F5. The letter must be an upper-case A to Z.
  const int code = key.letter != 0 ? Qt::Key_A + (key.letter - 'A') : Qt::Key_F1 + key.function - 1;
  return QKeySequence(modifiers | code);
}

}  // namespace

MainWindow::MainWindow(Modals& modals, QWidget* parent)
    // Customized: only the buttons named here, so no maximise button on a fixed window.
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      modals_(modals) {
  // Must come before BuildButtons, which loads the pictures.
  InitPictures();
  QGuiApplication::setApplicationName(QString::fromLatin1(window::WindowModel::kTitle));
  setObjectName(QStringLiteral("mainWindow"));
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
  font.setPixelSize(layout::kFontPixels);
  setFont(font);

  auto* area = new QWidget(this);
  // The area leaves out the status bar's height, so area and bar together make kClientHeight.
  area->setFixedSize(layout::kClientWidth, layout::kClientHeight - layout::kStatusBarHeight);
  setCentralWidget(area);
  BuildButtons(area);
  versionLabel_ = new QLabel(area);
  versionLabel_->setObjectName(QStringLiteral("versionLabel"));
  const layout::Rect label = layout::kVersionLabel;
  versionLabel_->setGeometry(label.left, label.top, label.width, label.height);
  versionLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont labelFont;
  labelFont.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")});
  labelFont.setStyleHint(QFont::TypeWriter);
  labelFont.setPixelSize(layout::kVersionLabelFontPixels);
  versionLabel_->setFont(labelFont);
  statusView_ = new StatusLogWidget(area);
  const layout::Rect display = layout::kStatusDisplay;
  statusView_->setGeometry(display.left, display.top, display.width, display.height);
  statusView_->setFixedSize(display.width, display.height);
  BuildStatusBar();
  BuildMenus();

  // One dialog serves every file choice; the last-folder properties ChooseFile stores on it
  // persist for that reason.
  fileDialog_ = new QFileDialog(this);
  fileDialog_->setObjectName(QStringLiteral("fileDialog"));
  fileDialog_->setFileMode(QFileDialog::ExistingFile);
  fileDialog_->setAcceptMode(QFileDialog::AcceptOpen);
  portBox_ = new PortDialogBox(this);
  backups_ = new BackupChooser(this);
  wait_ = new WaitBox(this);

  // Fixed size: the window is exactly the menu, the client area and nothing to resize.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  // With the fixed size constraint, this sizes the window to the menu bar, the area and the status
  // bar.
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres on the primary screen's usable area; without a screen the window stays where it was
    // placed.
    move(screen->availableGeometry().center() - rect().center());
  }
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildButtons(QWidget* area) {
  // Buttons go left to right, kButtonStep apart, in the order of window::Buttons().
  int left = layout::kButtonLeft;
  for (Command command : window::Buttons()) {
    const window::CommandInfo& info = window::Info(command);
    auto* button = new QToolButton(area);
    button->setObjectName(QStringLiteral("button%1").arg(QLatin1String(info.name)));
    button->setGeometry(left, layout::kButtonTop, layout::kButtonSize, layout::kButtonSize);
    button->setIcon(Picture(info.picture));
    button->setIconSize(QSize(layout::kPictureSize, layout::kPictureSize));
    button->setToolTip(Utf8(window::Hint(command)));
    // Stop is clicked, never tabbed to.
    button->setFocusPolicy(command == Command::Stop ? Qt::ClickFocus : Qt::StrongFocus);
    connect(button, &QToolButton::clicked, this, [this, command] { Invoke(command); });
    // Commands with no button are absent from the map, and Button then returns null for them.
    buttons_[command] = button;
    left += layout::kButtonStep;
  }
}

void MainWindow::BuildMenus() {
  // menus_ is indexed by the menu's value and holds two entries, one for each menu built here.
  for (window::Menu menu : {window::Menu::Programming, window::Menu::Help}) {
    QMenu* m = menuBar()->addMenu(Utf8(window::MenuTitle(menu)));
    menus_[static_cast<size_t>(menu)] = m;
    for (const window::MenuEntry& entry : window::MenuEntries(menu)) {
      if (entry.separator) {
        m->addSeparator();
        continue;
      }
      const Command command = entry.command;
      const window::CommandInfo& info = window::Info(command);
      QAction* action = m->addAction(QString());
      if (command == Command::Stop) {
        // The tab puts the key name in the menu's shortcut column; the window takes the key.
        action->setText(Utf8(window::MenuItemText(command)));
      } else {
        action->setText(Utf8(info.text));
        // An empty shortcut gives an empty key sequence, so the item has no key.
        action->setShortcut(KeyOf(info.shortcut));
      }
      action->setCheckable(info.checkable);
      connect(action, &QAction::triggered, this, [this, command] { Invoke(command); });
      actions_[command] = action;
    }
  }
}

void MainWindow::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("mainStatusBar"));
  bar->setSizeGripEnabled(false);
  bar->setFixedHeight(layout::kStatusBarHeight);
  bar->setContentsMargins(0, 0, kStatusBarRightMargin, 0);
  // Two panels: the first has a fixed width for the file path; the second gets stretch 1 and takes
  // the rest of the bar.
  for (size_t i = 0; i < panels_.size(); ++i) {
    auto* panel = new QLabel(bar);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setTextFormat(Qt::PlainText);
    panel->setObjectName(QStringLiteral("statusPanel%1").arg(i));
    panels_[i] = panel;
  }
  panels_[0]->setFixedWidth(layout::kFilePanelWidth);
  bar->addWidget(panels_[0]);
  bar->addWidget(panels_[1], 1);
}

void MainWindow::Invoke(Command command) {
  // Clicks, menu items and keys that arrive before SetModel are dropped.
  if (model_ != nullptr) model_->Invoke(command);
}

QToolButton* MainWindow::Button(Command command) const {
  const auto found = buttons_.find(command);
  return found == buttons_.end() ? nullptr : found->second;
}

QAction* MainWindow::Action(Command command) const {
  const auto found = actions_.find(command);
  return found == actions_.end() ? nullptr : found->second;
}

QMenu* MainWindow::MenuOf(window::Menu menu) const {
  // Unchecked index: menu's value must be below the size of menus_.
  return menus_[static_cast<size_t>(menu)];
}

// ----- WindowView

void MainWindow::ShowWindow() {
  show();
}

void MainWindow::CloseWindow() {
  close();
}

void MainWindow::SetTitle(const std::string& text) {
  setWindowTitle(Utf8(text));
}

void MainWindow::SetVersionLabel(const std::string& text) {
  versionLabel_->setText(Utf8(text));
}

void MainWindow::SetStatusPanel(window::StatusPanel panel, const std::string& text) {
  QLabel* label = panels_[static_cast<size_t>(panel)];
  // The file panel paths come as the system's bytes; the port panel as UTF-8.
  const QString whole =
      panel == window::StatusPanel::File ? QFile::decodeName(text.c_str()) : Utf8(text);
  if (panel != window::StatusPanel::File) {
    label->setText(whole);
    return;
  }
  // Panel 0 has a fixed width and holds a path: cut at its end it would hide the file's
  // name, so it gives way in its middle, and the hint holds it whole.
  const QFontMetrics metrics(label->font());
  // One 'x' width is left as slack: with a 200-pixel contents width and a 6-pixel 'x', the text is
  // cut to fit 194 pixels.
  const int room = label->contentsRect().width() - metrics.horizontalAdvance(QLatin1Char('x'));
  label->setText(metrics.elidedText(whole, Qt::ElideMiddle, room));
  // The hint appears only when the text was shortened; otherwise it is cleared, so an older path
  // does not linger.
  label->setToolTip(label->text() == whole ? QString() : whole.trimmed());
}

void MainWindow::SetButtonEnabled(Command command, bool enabled) {
  // Commands without a button are ignored here, as are commands without an item in
  // SetMenuItemEnabled and SetChecked.
  if (QToolButton* button = Button(command)) button->setEnabled(enabled);
}

void MainWindow::SetMenuItemEnabled(Command command, bool enabled) {
  if (QAction* action = Action(command)) action->setEnabled(enabled);
}

void MainWindow::SetMenuEnabled(window::Menu menu, bool enabled) {
  MenuOf(menu)->setEnabled(enabled);
}

void MainWindow::SetChecked(Command command, bool checked) {
  if (QAction* action = Action(command)) {
    // The action's signals stay quiet while the model sets its state, so the change is not echoed
    // back.
    const QSignalBlocker quiet(action);
    action->setChecked(checked);
  }
}

StatusLogView& MainWindow::PrepareStatusDisplay(StatusLog& log) {
  statusView_->Initialize(log);
  return *statusView_;
}

void MainWindow::ProcessMessages() {
  // Runs pending events, so the window repaints and takes input while the caller's work goes on.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool MainWindow::ShowBox(const window::Box& box) {
  return modals_.ShowBox(this, box);
}

void MainWindow::ShowWaitBox(bool visible) {
  wait_->ShowWait(visible);
}

bool MainWindow::ChooseFile(const window::FileChoice& choice, std::string& path) {
  fileDialog_->setWindowTitle(Utf8(choice.title));
  fileDialog_->setNameFilter(Utf8(choice.filterName));
  // Each kind of file opens where it did last, when its chooser keeps the folder.
  const QString key = QStringLiteral("lastFolder") + Utf8(choice.pattern);
  const QVariant last = fileDialog_->property(key.toUtf8().constData());
  // The remembered folder is used only when the choice asks for it and one was stored; otherwise
  // choice.folder is used.
  fileDialog_->setDirectory(choice.rememberFolder && last.isValid()
                                ? last.toString()
                                : QFile::decodeName(choice.folder.c_str()));
  path = choice.path;
  const bool chosen = modals_.ChooseFile(*fileDialog_, path);
  // Stored after every call, cancelled or not, so the next call opens where the person last
  // browsed.
  fileDialog_->setProperty(key.toUtf8().constData(), fileDialog_->directory().absolutePath());
  return chosen;
}

window::BackupAnswer MainWindow::ChooseBackup(const window::BackupChoice& choice, size_t& index) {
  return modals_.ChooseBackup(*backups_, choice, index);
}

bool MainWindow::ChoosePort(window::PortDialog& dialog) {
  return modals_.ChoosePort(*portBox_, dialog);
}

bool MainWindow::OpenFolder(const std::string& path) {
  const QUrl url = QUrl::fromLocalFile(QFile::decodeName(path.c_str()));
  // The test hook, when set, takes the place of QDesktopServices.
  return openFolder ? openFolder(url) : QDesktopServices::openUrl(url);
}

// ----- input

void MainWindow::closeEvent(QCloseEvent* event) {
  // The model may refuse the close; without a model the window always closes.
  if (model_ != nullptr && !model_->CloseRequested()) {
    event->ignore();
    return;
  }
  event->accept();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Both forms are checked: the typed control character 19, or the S key held with Ctrl. The key
  // then goes to Stop and not to the base class.
  const bool ctrlS = event->text() == QString(QChar(kCtrlS)) ||
                     (event->key() == Qt::Key_S && (event->modifiers() & Qt::ControlModifier));
  if (ctrlS) {
    Invoke(Command::Stop);
    return;
  }
  QMainWindow::keyPressEvent(event);
}

}  // namespace tavrino::ui
