// SPDX-License-Identifier: GPL-2.0-or-later
#include "run/RecordLine.h"

#include "frontend/Printable.h"
#include "frontend/StatusLines.h"
#include "frontend/Texts.h"

namespace tavrino {

// Reports a stored record that cannot be used, both in the log and in full in the UI.
void SayUnusableRecord(Host& host, const state::StoredRecord& stored, const std::string& given) {
  // An empty given reason falls back to the short form of the record's own failure.
  const std::string reason = given.empty() ? state::ShortReason(stored.Why()) : given;
  std::string label = "Record " + stored.path.filename().string() + ":";
  // When the file name would crowd the reason off the log line, the label drops the name.
  if (!FitsLine(host.log, label, reason)) label = "Record:";
  host.log.AddLine(label);
  host.log.SetStatus(reason, texts::kStatusWidth);
  // The UI line always carries the whole printable path, whatever the log had room for.
  host.ui.LineInFull("Record " + PrintablePath(stored.path.string()) + ": " + reason);
}

}  // namespace tavrino
