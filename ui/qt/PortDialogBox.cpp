// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/PortDialogBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "ui/model/Contrast.h"
#include "ui/model/Layout.h"

namespace tavrino::ui {
namespace {

namespace layout = window::layout;

void Place(QWidget* widget, layout::Rect r, int down = 0) {
  widget->setGeometry(r.left, r.top + down, r.width, r.height);
}

QString Utf8(const std::string& text) {
  return QString::fromStdString(text);
}

window::Rgb ToRgb(const QColor& c) {
  return {c.red(), c.green(), c.blue()};
}

}  // namespace

QString Wrappable(const QString& text) {
  QString out;
  out.reserve(text.size() * 2);
  for (const QChar c : text) {
    out += c;
    if (c == QLatin1Char('/') || c == QLatin1Char('\\')) out += QChar(0x200B);
  }
  return out;
}

PortDialogBox::PortDialogBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("portDialog"));
  setWindowTitle(QString::fromLatin1(window::PortDialog::kTitle));
  // A fixed box: the window manager offers neither minimise nor maximise.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(layout::kPortDialogWidth, layout::kPortDialogHeight);
  setModal(true);

  group_ = new QGroupBox(this);
  Place(group_, layout::kPortGroup);
  for (uint16_t n = 1; n <= 4; ++n) {
    const int down = layout::kPortRowStep * (n - 1);
    auto* port = new QRadioButton(QStringLiteral("COM&%1").arg(n), group_);
    port->setObjectName(QStringLiteral("port%1").arg(n));
    Place(port, layout::kPortRadio, down);
    // Clicked, not toggled: clearing the buttons for a new choice must not check a port.
    connect(port, &QRadioButton::clicked, this, [this, n] { PortClicked(n); });
    ports_[n - 1] = port;

    auto* detail = new QLabel(this);
    detail->setObjectName(QStringLiteral("portDetail%1").arg(n));
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(detail, layout::kPortDetail, layout::kPortGroup.top + down);
    // Greyed with its port, the reason beside it must still be read.
    QPalette palette = detail->palette();
    const window::Rgb readable =
        window::ReadableGreyed(ToRgb(palette.color(QPalette::Disabled, QPalette::WindowText)),
                               ToRgb(palette.color(QPalette::Active, QPalette::WindowText)),
                               ToRgb(palette.color(QPalette::Disabled, QPalette::Window)));
    palette.setColor(QPalette::Disabled, QPalette::WindowText,
                     QColor(readable.r, readable.g, readable.b));
    detail->setPalette(palette);
    details_[n - 1] = detail;
  }
  fastSpeeds_ = new QCheckBox(QString::fromLatin1(window::PortDialog::kFastSpeedsText), this);
  Place(fastSpeeds_, layout::kFastSpeeds);
  connect(fastSpeeds_, &QCheckBox::toggled, this, [this](bool on) {
    if (dialog_ != nullptr) dialog_->SetFastSpeeds(on);
  });
  offer_ = new QPushButton(this);
  offer_->setObjectName(QStringLiteral("offer"));
  Place(offer_, layout::kOfferButton);
  offer_->setAutoDefault(false);
  offer_->hide();
  connect(offer_, &QPushButton::clicked, this, &PortDialogBox::OfferClicked);
  ok_ = new QPushButton(QString::fromLatin1(window::PortDialog::kOkText), this);
  Place(ok_, layout::kOkButton);
  connect(ok_, &QPushButton::clicked, this, &PortDialogBox::OkClicked);
  cancel_ = new QPushButton(QString::fromLatin1(window::PortDialog::kCancelText), this);
  Place(cancel_, layout::kCancelButton);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Esc ends the dialog with Cancel: QDialog's own key handling does that already.
}

void PortDialogBox::Show(window::PortDialog& dialog) {
  dialog_ = &dialog;
  for (QRadioButton* port : ports_) {
    // An exclusive group never lets the last checked button go; switch that off to clear.
    port->setAutoExclusive(false);
    port->setChecked(false);
    port->setAutoExclusive(true);
  }
  fastSpeeds_->setChecked(dialog.FastSpeeds());
  Refresh();
}

void PortDialogBox::Refresh() {
  for (uint16_t n = 1; n <= 4; ++n) ShowPort(n);
  offer_->setVisible(dialog_->Offered());
  offer_->setText(Utf8(dialog_->OfferText()));
  offer_->setToolTip(Utf8(dialog_->OfferHint()));
  ok_->setEnabled(dialog_->OkEnabled());
  ok_->setAutoDefault(dialog_->OkIsDefault());
  ok_->setDefault(dialog_->OkIsDefault());
}

void PortDialogBox::ShowPort(uint16_t n) {
  const window::PortEntry& entry = dialog_->Port(n);
  QRadioButton* port = ports_[n - 1];
  port->setEnabled(entry.enabled);
  if (dialog_->Checked() == n) port->setChecked(true);
  QLabel* detail = details_[n - 1];
  // Whole, wrapped after a folder separator when it has no room on one line; the hint
  // holds it on one line, to be read at once.
  const QString whole = Utf8(entry.Detail());
  detail->setText(Wrappable(whole));
  detail->setToolTip(whole);
  detail->setEnabled(entry.enabled);
}

void PortDialogBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Enter at once means Cancel, until a port is chosen.
  if (dialog_ == nullptr || !dialog_->OkIsDefault()) cancel_->setFocus();
}

void PortDialogBox::PortClicked(uint16_t n) {
  if (dialog_ == nullptr) return;
  dialog_->Check(n);
  Refresh();
}

void PortDialogBox::OkClicked() {
  if (dialog_ != nullptr && dialog_->Checked() != 0) accept();
}

void PortDialogBox::OfferClicked() {
  if (dialog_ == nullptr) return;
  const uint16_t n = dialog_->TakeOffered();
  Refresh();
  if (n != 0 && dialog_->Checked() == n) ports_[n - 1]->setFocus();
}

bool PortDialogBox::Choose(window::PortDialog& dialog) {
  Show(dialog);
  const bool accepted = exec() == QDialog::Accepted && dialog.Checked() != 0;
  dialog_ = nullptr;
  return accepted;
}

}  // namespace tavrino::ui
