// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Backups.h"

#include <algorithm>

#include "firmware/Version.h"
#include "frontend/Cp1250.h"
#include "frontend/Printable.h"
#include "link/FlashChip.h"
#include "run/RestoreImages.h"

namespace tavrino::cli {

namespace {

// A text of the record, as the panel or the file gave it (Windows-1250): shown, never obeyed.
std::string Shown(const std::string& cp1250) {
  // The record's text is converted from Windows-1250 to UTF-8 first, then passed through
  // Printable, so it is displayed as text and never acted on.
  return Printable(Cp1250ToUtf8(cp1250));
}

// Backup, Starter update and restore records are named by their kind alone. Only an update record
// reaches the phase switch, where the Read phase and any unlisted value fall through to the plain
// "unfinished".
std::string PhaseText(const state::RecoveryRecord& r) {
  if (r.kind == state::RecordKind::Backup) return "backup";
  if (r.kind == state::RecordKind::StarterUpdate) return "unfinished: Starter update";
  if (r.kind == state::RecordKind::Restore) return "unfinished: restore";
  switch (r.phase) {
    case state::RecordPhase::Programming:
      return "unfinished: program";
    case state::RecordPhase::Sector6:
      return "unfinished: sector 6 copies";
    case state::RecordPhase::Memories:
      return "unfinished: settings memories";
    case state::RecordPhase::Finished:
      return "finished update";
    case state::RecordPhase::Read:
      break;
  }
  return "unfinished";
}

std::string StarterText(const state::RecoveryRecord& r) {
  // The Starter version is packed with the major number in the high nibble and the minor number in
  // the low nibble; for example, 0x13 prints as "Starter 1.3".
  const int version = r.starterVersion;
  return "Starter " + std::to_string(version >> 4) + "." + std::to_string(version & 0x0F) +
         Shown(LanguageSuffix(r.starterLanguage, true));
}

std::string PanelText(const state::RecoveryRecord& r) {
  // A flash type with no known chip is named by its number instead, for example "flash type 7".
  const FlashChip* chip = FindFlashChip(r.flashType);
  std::string text = chip ? chip->name : "flash type " + std::to_string(r.flashType);
  // Taken before the program's version was read: the Starter is what it names.
  if (r.kind == state::RecordKind::StarterUpdate) return text + ", " + StarterText(r);
  const std::string& v = r.panelVersionRecord;
  // A version record has six bytes: five of version text and one language byte. Six 0xFF bytes
  // (erased flash), or any other length, are treated as no program.
  if (v.size() == 6 && v != std::string(6, '\xFF'))
    text += ", " + Shown(VersionText(v.substr(0, 5), static_cast<uint8_t>(v[5])));
  else
    text += ", no program";
  if (!r.dataCode.empty()) text += ", data " + Shown(r.dataCode);
  return text;
}

std::string KindText(const state::RecoveryRecord& r) {
  // An update record falls through the switch so that a finished update can be told apart from one
  // stopped in a phase, whose text PhaseText supplies.
  switch (r.kind) {
    case state::RecordKind::Backup:
      return "settings backup";
    case state::RecordKind::StarterUpdate:
      return "record of a Starter update, unfinished";
    case state::RecordKind::Restore:
      return "record of a restore, unfinished";
    case state::RecordKind::Update:
      break;
  }
  if (r.phase == state::RecordPhase::Finished) return "record of an update, finished";
  return "record of an update, " + PhaseText(r);
}

std::string ImagesText(const state::RecoveryRecord& r) {
  std::string text;
  // The separator is added only before the second and later items, so an empty text afterwards
  // means the record holds no images and reads "none".
  const auto add = [&text](bool has, const std::string& what) {
    if (has) text += (text.empty() ? "" : ", ") + what;
  };
  add(!r.memoriesRead.empty(), "settings memories as read");
  add(!r.memoriesWritten.empty(), "settings memories as written");
  add(!r.sector6Saved.empty(), "sector 6 copies as read");
  add(!r.sector6Written.empty(), "sector 6 as written (BootCopy and copies)");
  // Images written by earlier runs are counted together across both lists; for example, two sector
  // 6 images and one memories image give "3 as earlier runs wrote them".
  const size_t earlier = r.earlierSector6Written.size() + r.earlierMemoriesWritten.size();
  add(earlier > 0, std::to_string(earlier) + " as earlier runs wrote them");
  add(!r.copyChecks.empty(), "check values of the sector 6 copies");
  return text.empty() ? "none" : text;
}

// What restore does with these settings: it takes them only into a panel of the same chip
// and board whose program has their data code, or converts them between 103 and 104, which
// needs the copies of sector 6 (as does a chip that erases sector 6 to write it).
std::string RestoreText(const state::RecoveryRecord& r, const BackupSettings& settings) {
  const FlashChip* chip = FindFlashChip(r.flashType);
  const bool copies = !settings.copies.empty();
  // A chip that erases sector 6 cannot be restored without the copies, so this refusal is checked
  // before data codes are considered.
  if (!copies && chip != nullptr && chip->erasesSector6)
    return "cannot: the backup holds no copies for sector 6, which the " + std::string(chip->name) +
           " needs";
  const std::string code = Shown(settings.dataCode);
  // Conversion needs the copies as well as a data code that converts to 103 or 104; without
  // either, only a panel with the exact same code is accepted.
  const bool converts =
      copies && (CodesConvert(settings.dataCode, "103") || CodesConvert(settings.dataCode, "104"));
  return "into a panel of " + (chip ? chip->name : "flash type " + std::to_string(r.flashType)) +
         (r.secondHalf ? ", 24 MHz" : ", 12 MHz") + " whose program has data " +
         (converts ? "103 or 104 (converted where it differs)" : code + " only") +
         (copies ? "" : " (the backup holds no copies for sector 6)");
}

std::string Row(const std::string& name, const std::string& value) {
  std::string row = name + ":";
  // The label and colon are padded to 16 columns, with at least one space; "File:" becomes 16
  // characters, and a label of 15 or more characters gets exactly one space.
  row.resize(std::max<size_t>(row.size() + 1, 16), ' ');
  return row + value + "\n";
}

}  // namespace

std::string RecordDescription(const state::StoredRecord& stored) {
  std::string text = Row("File", Printable(stored.path.string()));
  // An unusable file gets only its File and State rows, because none of its other fields can be
  // relied on.
  if (!stored.Usable())
    return text + Row("State", "cannot be used: " + Printable(stored.Why()) + "; it is never used");
  const state::RecoveryRecord& r = stored.record;
  text += Row("State", "checksum good, format " + std::to_string(r.format) +
                           (r.Bound() ? "" : " (cannot prove its panel)"));
  text += Row("Kind", KindText(r));
  text += Row("Written", state::TimeText(r.writtenAt));
  const FlashChip* chip = FindFlashChip(r.flashType);
  std::string panel = chip ? chip->name : "flash type " + std::to_string(r.flashType);
  panel += ", " + StarterText(r) + (r.secondHalf ? ", 24 MHz" : ", 12 MHz");
  const std::string& v = r.panelVersionRecord;
  if (v.size() == 6 && v != std::string(6, '\xFF'))
    panel += ", program " + Shown(VersionText(v.substr(0, 5), static_cast<uint8_t>(v[5])));
  else if (r.kind != state::RecordKind::StarterUpdate)
    panel += ", no program";
  text += Row("Panel", panel);
  if (!r.dataCode.empty()) text += Row("Data code", Shown(r.dataCode));
  if (!r.port.empty()) text += Row("Port", Printable(r.port));
  if (r.kind == state::RecordKind::Restore) {
    text += Row("Backup file", Printable(r.filePath));
  } else if (!r.filePath.empty()) {
    const std::string& f = r.fileVersionRecord;
    const std::string version =
        f.size() == 6 ? " (" + Shown(VersionText(f.substr(0, 5), static_cast<uint8_t>(f[5]))) + ")"
                      : "";
    text += Row("Firmware file", Printable(r.filePath) + version);
  }
  text += Row("Images", ImagesText(r));
  BackupSettings settings;
  // An empty reason means the settings were filled in and the restore row can describe them;
  // otherwise the reason itself is shown.
  const std::string why = SettingsOfRecord(r, settings);
  text += Row("Restore", why.empty() ? RestoreText(r, settings) : "cannot: " + Shown(why));
  return text;
}

int ShowRecord(const std::filesystem::path& file, std::ostream& out) {
  const state::StoredRecord stored = state::ReadRecordFile(file);
  out << RecordDescription(stored);
  // A usable file returns 0. An unusable one has already been described with its reason, and now
  // gets a closing line and status 2.
  if (stored.Usable()) return 0;
  out << "Failed: the file cannot be used as a record or a backup.\n";
  return 2;
}

std::string RecordPath(const std::string& given, const state::RecordStore& store) {
  namespace fs = std::filesystem;
  const fs::path path(given);
  std::error_code error;
  // The argument is kept as given when it has a folder part, is empty, "." or "..", or anything at
  // all already exists at that name, even a link pointing nowhere; only a bare name with nothing
  // behind it is looked up in the store.
  if (given.empty() || path.has_parent_path() || given == "." || given == ".." ||
      fs::symlink_status(path, error).type() != fs::file_type::not_found)
    return given;
  // Backups are searched before recovery, and the first folder holding the name wins. A folder the
  // store cannot name is skipped.
  for (const state::Folder folder : {state::Folder::Backups, state::Folder::Recovery}) {
    os::Failure failure;
    const fs::path dir = store.Dir(folder, failure);
    if (dir.empty()) continue;
    const fs::path there = dir / path;
    if (fs::symlink_status(there, error).type() != fs::file_type::not_found) return there.string();
  }
  return given;
}

std::string RecordLine(const state::StoredRecord& stored) {
  const std::string name = Printable(stored.path.filename().string());
  if (!stored.Usable()) return name + "  cannot be used: " + Printable(stored.Why());
  const state::RecoveryRecord& r = stored.record;
  std::string state = PhaseText(r);
  // A finished update waits in backups/, an unfinished one in recovery/.
  if (stored.path.parent_path().filename() == "backups" && r.kind == state::RecordKind::Update)
    state = "finished update";
  return name + "  " + state::TimeText(r.writtenAt) + "  " + PanelText(r) + "  " + state;
}

int ListRecords(const state::RecordStore& store, std::ostream& out, std::ostream& err) {
  os::Failure failure;
  // Without a recovery folder, nothing is listed and the command fails with 8 before any header is
  // printed.
  if (store.Dir(state::Folder::Recovery, failure).empty()) {
    err << "tavrino-cli: no folder for recovery records: " << failure << "\n";
    out << "Failed: the records and backups cannot be listed.\n";
    return 8;
  }
  // Recovery is listed before backups, each under a header naming its folder, with "none" printed
  // for an empty folder.
  for (const state::Folder folder : {state::Folder::Recovery, state::Folder::Backups}) {
    out << (folder == state::Folder::Recovery ? "Unfinished updates" : "Settings backups") << " in "
        << store.Dir(folder, failure).string() << ":\n";
    const auto records = store.List(folder);
    if (records.empty()) out << "  none\n";
    for (const auto& stored : records) out << "  " << RecordLine(stored) << "\n";
  }
  return 0;
}

}  // namespace tavrino::cli
