// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/WaitBox.h"

#include <QCloseEvent>
#include <QLabel>

#include "ui/model/Layout.h"

namespace tavrino::ui {

namespace layout = window::layout;

WaitBox::WaitBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("waitBox"));
  setWindowTitle(QStringLiteral("Information"));
  // A fixed box: the window manager offers neither minimise nor maximise (nor close).
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint);
  setFixedSize(layout::kWaitBoxWidth, layout::kWaitBoxHeight);
  // Not modal: ShowWait returns at once and the owner keeps getting its events while the box is
  // up.
  setModal(false);
  text_ = new QLabel(QStringLiteral("Wait..."), this);
  const layout::Rect r = layout::kWaitText;
  text_->setGeometry(r.left, r.top, r.width, r.height);
  text_->setAlignment(Qt::AlignCenter);
  QFont font = text_->font();
  font.setPixelSize(layout::kWaitFontPixels);
  text_->setFont(font);
}

QString WaitBox::Text() const {
  return text_->text();
}

void WaitBox::ShowWait(bool visible) {
  if (!visible) {
    hide();
    return;
  }
  if (QWidget* owner = parentWidget()) {
    // Centred over the owner's geometry; with no owner the box stays where the window system puts
    // it.
    move(owner->geometry().center() - rect().center());
  }
  show();
  // raise brings a box that is already showing back above its owner, which show alone does not do.
  raise();
}

void WaitBox::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the box open against the title bar's close and Alt+F4; hide() sends
  // no close event, so the program can still take it away.
  event->ignore();
}

}  // namespace tavrino::ui
