// SPDX-License-Identifier: GPL-2.0-or-later
// One run, one record: a record another run at once holds is listed as in use and never
// read (state/RecordStore); one this run means to finish is taken before the run changes
// anything, and held until the run ends.
#include "frontend/StatusLines.h"
#include "os/HostOs.h"
#include "run/RecordKeeper.h"

namespace tavrino {

namespace {

std::string Quoted(const std::string& path) {
  return path.find_first_of(" \t'\"") == std::string::npos ? path : "\"" + path + "\"";
}

}  // namespace

std::string RecordKeeper::FinishCommand(const state::RecoveryRecord& r) const {
  const std::string port = " --port " + std::to_string(ports_.PortNumber);
  if (r.kind == state::RecordKind::Restore)
    return "tavrino-cli restore" + port + " " + Quoted(r.filePath);
  return "tavrino-cli program " + Quoted(r.filePath) + port;
}

void RecordKeeper::SayFinishCommand(const std::string& lead, const state::RecoveryRecord& r) {
  const std::string whole = lead + " " + FinishCommand(r);
  if (FitsLine(host_.log, whole)) {
    Add(whole);
    return;
  }
  Add(lead);
  host_.ui.LineInFull(whole);
}

void RecordKeeper::DropRecord() {
  if (!recordLive_) return;
  recordLive_ = false;
  if (const os::Failure failure = os::RemoveFile(recordPath_); !failure.empty()) {
    Add("Recovery record:");
    Status(state::ShortReason(failure));
  }
}

bool RecordKeeper::ClaimRecord(const state::StoredRecord& stored) {
  // Lost only to a run that took the same record between the reading and now: it is that
  // run's, and this run goes on as if the record had never been there.
  return store_.Claim(stored);
}

}  // namespace tavrino
