// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/Modals.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

#include "ui/qt/BackupChooser.h"
#include "ui/qt/PortDialogBox.h"

namespace tavrino::ui {
namespace {

// A box sizes itself to its text and buttons, but its title is drawn by the window manager
// beside the frame's icon and buttons: after a short text ("Abort ?", "Updating ok.") the
// title came out cut ("In... on"). The frame cannot be measured from here, so leave room for
// the title in bold and for the icon and three buttons, about a title-bar height each, with
// a margin of that size on either side.
void LeaveRoomForTitle(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  QFont bold = box.font();
  bold.setBold(true);
  const int bar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
  const int width = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 6 * bar;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(),
                0, 1, grid->columnCount());
}

}  // namespace

void HideCompletions(QWidget& dialog) {
  // Enter in the file name field ends the dialog while its completion list may still be up;
  // the list is a window of its own and would stay on screen without its dialog.
  for (QCompleter* completer : dialog.findChildren<QCompleter*>()) {
    if (completer->popup() != nullptr) completer->popup()->hide();
  }
}

std::unique_ptr<QMessageBox> MakeBox(QWidget* parent, const window::Box& box) {
  auto message = std::make_unique<QMessageBox>(parent);
  // A fixed box: the window manager offers neither minimise nor maximise.
  message->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  message->setWindowModality(Qt::ApplicationModal);
  message->setTextFormat(Qt::PlainText);
  QString text = QString::fromStdString(box.text);
  if (!box.copyable.empty()) {
    text += QStringLiteral("\n") + QString::fromStdString(box.copyable);
    // Selectable, so that the folder can be copied into a file manager or a mail.
    message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  }
  message->setText(text);
  message->setWindowTitle(QString::fromStdString(box.title));
  if (box.kind == window::BoxKind::Question) {
    message->setIcon(QMessageBox::Question);
    QPushButton* yes = message->addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = message->addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    message->setDefaultButton(yes);
    // Escape and closing the box both count as "&No".
    message->setEscapeButton(no);
  } else {
    message->setIcon(box.kind == window::BoxKind::Failure ? QMessageBox::Warning
                                                          : QMessageBox::Information);
    QPushButton* ok = message->addButton(QStringLiteral("&Ok"), QMessageBox::AcceptRole);
    message->setDefaultButton(ok);
    message->setEscapeButton(ok);
  }
  LeaveRoomForTitle(*message);
  return message;
}

bool BoxAnswer(QMessageBox& message, const window::Box& box) {
  if (box.kind != window::BoxKind::Question) return false;
  QAbstractButton* clicked = message.clickedButton();
  return clicked != nullptr && message.buttonRole(clicked) == QMessageBox::YesRole;
}

bool WidgetModals::ShowBox(QWidget* parent, const window::Box& box) {
  auto message = MakeBox(parent, box);
  message->exec();
  return BoxAnswer(*message, box);
}

bool WidgetModals::ChoosePort(PortDialogBox& box, window::PortDialog& dialog) {
  return box.Choose(dialog);
}

bool WidgetModals::ChooseFile(QFileDialog& dialog, std::string& path) {
  if (!path.empty()) dialog.selectFile(QFile::decodeName(path.c_str()));
  const int result = dialog.exec();
  HideCompletions(dialog);
  if (result != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  path = QFile::encodeName(chosen.first()).toStdString();
  return true;
}

window::BackupAnswer WidgetModals::ChooseBackup(BackupChooser& chooser,
                                                const window::BackupChoice& choice, size_t& index) {
  return chooser.Choose(choice, index);
}

}  // namespace tavrino::ui
