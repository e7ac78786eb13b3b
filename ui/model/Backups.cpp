// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/model/Backups.h"

#include <algorithm>

#include "firmware/Version.h"
#include "link/FlashChip.h"
#include "state/RecordStore.h"

namespace tavrino::window {
namespace {

// The name comes from the flash chip table, or "FLASH " and the number when the type is unknown
// (type 7 gives "FLASH 7"). The version is added only when the record is exactly 6 bytes and its
// first five are not all 0xFF; the sixth byte goes to VersionText as the second part.
std::string PanelOf(const state::RecoveryRecord& record) {
  const FlashChip* chip = FindFlashChip(record.flashType);
  std::string panel = chip != nullptr ? chip->name : "FLASH " + std::to_string(record.flashType);
  const std::string& v = record.panelVersionRecord;
  if (v.size() == 6 && v.substr(0, 5) != std::string(5, '\xFF'))
    panel += ", " + VersionText(v.substr(0, 5), static_cast<uint8_t>(v[5]));
  return panel;
}

// An unusable record still gives an entry, with only its path and the reason from Why, so the
// chooser can list it; time, panel and data code stay empty.
BackupEntry Describe(const state::StoredRecord& stored) {
  BackupEntry entry;
  entry.path = stored.path.string();
  if (!stored.Usable()) {
    entry.problem = stored.Why();
    return entry;
  }
  entry.time = state::TimeText(stored.record.writtenAt);
  entry.panel = PanelOf(stored.record);
  entry.dataCode = stored.record.dataCode;
  return entry;
}

}  // namespace

BackupEntry DescribeBackup(const std::string& path) {
  return Describe(state::ReadRecordFile(path));
}

// folderProblem is written only on the two failure paths, and each returns a choice with no folder
// and no entries; on success it is left as the caller passed it.
BackupChoice ListBackups(std::string& folderProblem) {
  BackupChoice choice;
  const state::RecordStore store;
  os::Failure failure;
  const std::filesystem::path dir = store.Dir(state::Folder::Backups, failure);
  if (dir.empty()) {
    folderProblem = failure;
    return choice;
  }
  // Made when missing: the chooser opens in it even before the first backup, so that a
  // backup taken later in the same session is where the chooser looks.
  failure = os::MakePrivateDir(dir);
  if (!failure.empty()) {
    folderProblem = failure;
    return choice;
  }
  choice.folder = dir.string();
  // Only a folder that exists and could be made reaches the listing, and choice.folder is set
  // before it, so a folder with no backups still gives a folder to open in.
  std::vector<state::StoredRecord> records = store.List(state::Folder::Backups);
  std::reverse(records.begin(), records.end());  // newest first
  for (const state::StoredRecord& stored : records) choice.entries.push_back(Describe(stored));
  return choice;
}

}  // namespace tavrino::window
