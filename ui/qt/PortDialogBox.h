// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The port dialog "Choose port" on Qt: shows a window::PortDialog and reports the person's
// clicks to it. What is enabled, checked and offered is the model's to decide.
#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>

#include "ui/model/PortDialog.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tavrino::ui {

class PortDialogBox : public QDialog {
  Q_OBJECT

 public:
  explicit PortDialogBox(QWidget* parent = nullptr);

  // Shows dialog's state; the box then reports clicks to it until the next Show.
  void Show(window::PortDialog& dialog);
  // Show, then modal: true on OK with a port checked.
  bool Choose(window::PortDialog& dialog);

  // What a test or the screenshots look at.
  QRadioButton* PortButton(uint16_t n) const { return ports_[n - 1]; }
  QLabel* PortDetail(uint16_t n) const { return details_[n - 1]; }
  QCheckBox* FastSpeedsBox() const { return fastSpeeds_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* OfferButton() const { return offer_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Refresh();
  void ShowPort(uint16_t n);
  void PortClicked(uint16_t n);
  void OkClicked();
  void OfferClicked();

  window::PortDialog* dialog_ = nullptr;
  QGroupBox* group_;
  std::array<QRadioButton*, 4> ports_;
  std::array<QLabel*, 4> details_;
  QCheckBox* fastSpeeds_;
  QPushButton* offer_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

// A path laid out to wrap after each folder separator when its line has no room, so that
// it is shown whole: a zero-width space after every '/' and '\'.
QString Wrappable(const QString& text);

}  // namespace tavrino::ui
