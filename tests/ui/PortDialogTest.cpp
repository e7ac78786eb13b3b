// SPDX-License-Identifier: GPL-2.0-or-later
// The port dialog on Qt: it shows the model's dialog (only the ports that open, nothing
// chosen, OK only after a choice, Enter cancels until then, Esc cancels), every device
// whole, and a greyed port's reason readable.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "UiRig.h"
#include "ui/model/Contrast.h"
#include "ui/qt/PortDialogBox.h"

namespace tavrino::test {
namespace {

// Builds ports 1 to 4 on /dev/ttyS0 to ttyS3; a port marked unavailable gets the reason "missing",
// and an available port gets an empty reason.
window::PortDialog Dialog(const std::array<bool, 4>& available, window::PortOffer offer = {},
                          window::PortDialog::TakeOffer take = {}) {
  std::array<window::PortEntry, 4> ports;
  // The port numbers are 1-based while the array and device numbers are 0-based: for n = 1 this
  // gives "COM&1" on /dev/ttyS0 in ports[0].
  for (uint16_t n = 1; n <= 4; ++n) {
    ports[n - 1] = {"COM&" + std::to_string(n), "/dev/ttyS" + std::to_string(n - 1),
                    available[n - 1] ? "" : "missing", available[n - 1]};
  }
  return window::PortDialog(ports, true, std::move(offer), std::move(take));
}

// Runs Choose() modally while act plays the person once the dialog is up.
bool ChooseWith(ui::PortDialogBox& box, window::PortDialog& dialog,
                const std::function<void()>& act) {
  // The zero-delay timer fires inside Choose's modal loop, so act runs with the dialog up. If act
  // leaves the dialog open, the test fails and rejects it, so Choose still returns and the test
  // cannot hang.
  QTimer::singleShot(0, &box, [&] {
    act();
    if (box.isVisible()) {
      ADD_FAILURE() << "the dialog is still open";
      box.reject();
    }
  });
  // Choose blocks until the dialog closes, and its result tells whether OK ended it.
  return box.Choose(dialog);
}

TEST(PortDialog, OpensWithOnlyAvailablePortsAndNothingChosen) {
  ui::PortDialogBox box;
  EXPECT_EQ(box.windowTitle(), "Choose port");
  window::PortDialog dialog = Dialog({false, true, false, false});
  box.Show(dialog);
  for (uint16_t n = 1; n <= 4; ++n) {
    EXPECT_EQ(box.PortButton(n)->text(), QString("COM&%1").arg(n));
    EXPECT_EQ(box.PortButton(n)->isEnabled(), n == 2) << n;
    EXPECT_FALSE(box.PortButton(n)->isChecked()) << n;
  }
  EXPECT_EQ(box.FastSpeedsBox()->text(), "&Fast RS");
  EXPECT_TRUE(box.FastSpeedsBox()->isChecked());
  EXPECT_FALSE(box.OkButton()->isEnabled());
  // Until a port is checked, OK is neither enabled nor the default, so Return cannot accept.
  EXPECT_FALSE(box.OkButton()->isDefault());

  box.show();
  EXPECT_EQ(box.focusWidget(), box.CancelButton());
  // One click enables OK, makes it the default, and writes the choice into the model at once.
  QTest::mouseClick(box.PortButton(2), Qt::LeftButton);
  EXPECT_TRUE(box.OkButton()->isEnabled());
  EXPECT_TRUE(box.OkButton()->isDefault());
  EXPECT_EQ(dialog.Checked(), 2);
  box.hide();
}

TEST(PortDialog, ChoosingAndCancelling) {
  ui::PortDialogBox box;
  window::PortDialog dialog = Dialog({true, true, true, true});
  // Once port 3 is checked, OK is the default, so Return accepts; the model then holds port 3 with
  // fast speeds off.
  EXPECT_TRUE(ChooseWith(box, dialog, [&] {
    QTest::mouseClick(box.PortButton(3), Qt::LeftButton);
    box.FastSpeedsBox()->setChecked(false);
    QTest::keyClick(box.focusWidget(), Qt::Key_Return);
  }));
  EXPECT_EQ(dialog.Checked(), 3);
  EXPECT_FALSE(dialog.FastSpeeds());

  // Enter straight away lands on Cancel, which has the focus.
  window::PortDialog again = Dialog({true, true, true, true});
  // A fresh dialog is used for each run, so no earlier choice carries over.
  EXPECT_FALSE(ChooseWith(box, again, [&] { QTest::keyClick(box.focusWidget(), Qt::Key_Return); }));
  window::PortDialog escaped = Dialog({true, true, true, true});
  // Escape cancels even after a port has been checked.
  EXPECT_FALSE(ChooseWith(box, escaped, [&] {
    QTest::mouseClick(box.PortButton(1), Qt::LeftButton);
    QTest::keyClick(box.focusWidget(), Qt::Key_Escape);
  }));
}

// A long device is shown whole, wrapped within its label; the reason beside a greyed port
// keeps the contrast ordinary text needs; the offer opens its port.
TEST(PortDialog, DevicesWholeReasonsReadableAndTheOffer) {
  // The box comes from the rig's main window, so its width can be compared with that window's.
  WindowRig rig;
  ui::PortDialogBox& box = *rig.view.PortBox();
  const std::string device = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  std::array<window::PortEntry, 4> ports = {
      window::PortEntry{"COM&1", "/dev/ttyS0", "", true},
      {"COM&2", device, "no permission: join the group dialout, then log in again", false},
      {"COM&3", "/dev/ttyS2", "busy: held by another program", false},
      {"COM&4", "/dev/ttyS3", "missing", false}};
  int taken = 0;
  // The offer names port 3, its device and the short name that appears in the button text. take
  // counts its calls and returns an available entry for the device it is given.
  window::PortDialog dialog(ports, true, {3, "/dev/ttyUSB0", "ttyUSB0"},
                            [&](uint16_t, const std::string& d) {
                              ++taken;
                              return window::PortEntry{"", d, "", true};
                            });
  box.Show(dialog);
  box.show();
  QLabel* detail = box.PortDetail(2);
  QString shown = detail->text();
  // The label's text may contain zero-width spaces, so they are removed first; an exact match with
  // Detail() then shows nothing was elided.
  shown.remove(QChar(0x200B));
  EXPECT_EQ(shown.toStdString(), ports[1].Detail()) << "nothing cut out";
  // If the height needed at the current width is no more than the label's height, the wrapped text
  // is not clipped.
  EXPECT_LE(detail->heightForWidth(detail->width()), detail->height()) << "it fits, wrapped";
  // Ports 2 to 4 are unavailable, so their detail labels are disabled, and the colours of the
  // disabled palette must still reach the readable contrast ratio.
  for (uint16_t n = 2; n <= 4; ++n) {
    const QLabel* label = box.PortDetail(n);
    EXPECT_FALSE(label->isEnabled());
    const QPalette& p = label->palette();
    const QColor ink = p.color(QPalette::Disabled, QPalette::WindowText);
    const QColor paper = p.color(QPalette::Disabled, QPalette::Window);
    EXPECT_GE(window::ContrastRatio({ink.red(), ink.green(), ink.blue()},
                                    {paper.red(), paper.green(), paper.blue()}),
              window::kReadableContrast);
  }
  EXPECT_LE(box.width(), rig.view.width()) << "the dialog opens over the window";

  EXPECT_EQ(box.OfferButton()->text(), "Use ttyUSB0 as COM3");
  // One click calls take exactly once, hides the offer, checks port 3 and enables OK.
  box.OfferButton()->click();
  EXPECT_EQ(taken, 1);
  EXPECT_TRUE(box.OfferButton()->isHidden());
  EXPECT_TRUE(box.PortButton(3)->isChecked());
  EXPECT_TRUE(box.OkButton()->isEnabled());
  box.hide();
}

}  // namespace
}  // namespace tavrino::test
