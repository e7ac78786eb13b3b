// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/BackupChooser.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/qt/PortDialogBox.h"

namespace tavrino::ui {
namespace {

// Takes the bytes as UTF-8; every text shown in this chooser goes through it.
QString Utf8(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

BackupChooser::BackupChooser(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("backupChooser"));
  setWindowTitle(QString::fromLatin1(window::BackupChoice::kTitle));
  // CustomizeWindowHint keeps only the title and close button, so the frame offers no minimise or
  // maximise.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  auto* column = new QVBoxLayout(this);
  folder_ = new QLabel(this);
  folder_->setObjectName(QStringLiteral("backupFolder"));
  folder_->setTextFormat(Qt::PlainText);
  folder_->setWordWrap(true);
  // The folder may be wanted elsewhere: it can be selected and copied.
  folder_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  column->addWidget(folder_);
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("backupList"));
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({QStringLiteral("Taken"), QStringLiteral("Panel"), QStringLiteral("Data"),
                          QStringLiteral("File")});
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->header()->setStretchLastSection(true);
  list_->setMinimumSize(600, 200);
  column->addWidget(list_);
  auto* buttons = new QHBoxLayout;
  // Not auto-default, so Enter never picks another file; Enter goes to Restore once it is made
  // default.
  other_ = new QPushButton(QStringLiteral("&Other file\u2026"), this);
  other_->setAutoDefault(false);
  restore_ = new QPushButton(QStringLiteral("&Restore"), this);
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel_->setAutoDefault(false);
  buttons->addWidget(other_);
  buttons->addStretch(1);
  buttons->addWidget(restore_);
  buttons->addWidget(cancel_);
  column->addLayout(buttons);
  // The flag is set before accept(), so Choose answers OtherFile whatever row is selected.
  connect(other_, &QPushButton::clicked, this, [this] {
    otherFile_ = true;
    accept();
  });
  connect(restore_, &QPushButton::clicked, this, [this] {
    // Restore is disabled without a usable row; this check also guards a click that arrives while
    // the selection is gone.
    if (Selected() >= 0) accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &BackupChooser::SelectionChanged);
  // Double-clicking a disabled row gives Selected() -1, so the dialog stays open.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (Selected() >= 0) accept();
  });
}

void BackupChooser::Show(const window::BackupChoice& choice) {
  // Cleared on each showing, so an Other file click from an earlier call does not carry over.
  otherFile_ = false;
  folder_->setText(choice.folder.empty()
                       ? QStringLiteral("No backups folder: choose a backup with Other file.")
                       : QStringLiteral("Backups in ") + Wrappable(Utf8(choice.folder)));
  list_->clear();
  for (size_t i = 0; i < choice.entries.size(); ++i) {
    const window::BackupEntry& e = choice.entries[i];
    // Keeps what follows the last '/' and then the last '\\', so both "/a/b/x.bak" and
    // "C:\\b\\x.bak" give "x.bak".
    const QString file = Utf8(e.path).section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    auto* item = new QTreeWidgetItem(
        {Utf8(e.time), Utf8(e.problem.empty() ? e.panel : e.problem), Utf8(e.dataCode), file});
    // The row keeps its index in choice.entries; Selected reads it back, so the answer does not
    // depend on row order.
    item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
    item->setToolTip(3, Utf8(e.path));
    // A row with a problem cannot be selected, and Selected rejects it anyway.
    if (!e.problem.empty()) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    list_->addTopLevelItem(item);
  }
  // The first three columns fit their text; the File column takes the rest through the stretched
  // last section.
  for (int c = 0; c < 3; ++c) list_->resizeColumnToContents(c);
  // The newest that can be used.
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    if (list_->topLevelItem(i)->flags() & Qt::ItemIsEnabled) {
      list_->setCurrentItem(list_->topLevelItem(i));
      break;
    }
  }
  // Called directly so Restore matches the new list even when no row was made current.
  SelectionChanged();
}

int BackupChooser::Selected() const {
  const QTreeWidgetItem* item = list_->currentItem();
  // A current item can exist without being selected, for example after Ctrl+click clears it, so
  // all three checks are needed.
  if (item == nullptr || !item->isSelected() || !(item->flags() & Qt::ItemIsEnabled)) return -1;
  return static_cast<int>(item->data(0, Qt::UserRole).toULongLong());
}

void BackupChooser::SelectionChanged() {
  const bool chosen = Selected() >= 0;
  restore_->setEnabled(chosen);
  // Default only while something usable is chosen, so Enter restores or does nothing.
  restore_->setDefault(chosen);
}

window::BackupAnswer BackupChooser::Choose(const window::BackupChoice& choice, size_t& index) {
  Show(choice);
  // Cancel, Escape and the close button all end here as Cancelled.
  if (exec() != QDialog::Accepted) return window::BackupAnswer::Cancelled;
  if (otherFile_) return window::BackupAnswer::OtherFile;
  const int selected = Selected();
  if (selected < 0) return window::BackupAnswer::Cancelled;
  // index is written only for Chosen; the other answers leave the caller's value as it was.
  index = static_cast<size_t>(selected);
  return window::BackupAnswer::Chosen;
}

}  // namespace tavrino::ui
