// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/QtPreferences.h"

#include <QSettings>

namespace tavrino::ui {
namespace {

constexpr auto kKey = "checkSettingsAfterWriting";

// Each call opens its own store at the same user-scope location, so reads and writes share only
// what is on disk.
QSettings Store() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tavrino"),
                   QStringLiteral("tavrino"));
}

}  // namespace

bool QtPreferences::CheckSettingsAfterWriting() const {
  // Off until the person has set it once.
  return Store().value(QLatin1String(kKey), false).toBool();
}

void QtPreferences::SetCheckSettingsAfterWriting(bool on) {
  QSettings store = Store();
  store.setValue(QLatin1String(kKey), on);
  store.sync();
}

}  // namespace tavrino::ui
