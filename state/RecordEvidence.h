// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The rule that decides whether a recovery record may act on the panel on the line, written
// once. It is data alone: a record and what the panel shows now in, a judgement out; it
// reads nothing, shows nothing and asks nothing (run/PanelFingerprint reads the parts it
// names, run/Resume.cpp and run/RestoreRecord.cpp say and ask what follows from it).
//
// A record acts on a panel only on positive evidence: the panel carries at least one change
// the record's runs made (a block holding what they wrote: not 0xFF, not what was there
// before), and every area they cannot yet have touched is exactly as recorded. An erased
// block is never proof on its own, because factory panels are erased too; and a panel
// exactly as the record found it cannot be told from a byte-identical twin. The table of
// what counts, per run kind and phase, is docs/records.md.
#include <cstdint>
#include <string>
#include <vector>

#include "state/RecoveryRecord.h"

namespace tavrino::state {

// What the panel on the line shows of the areas records cover. The identification is
// always there; each other part is empty until read, and read only when the rule asks for
// it (JudgeRecord says which part it needs next), once for all the records of a run.
struct PanelShows {
  uint8_t flashType = 0;
  bool secondHalf = false;
  uint8_t starterVersion = 0;
  uint8_t starterLanguage = 0;
  // The Starter is the one a Starter update leaves (3.1 eng).
  bool starterAsUpdated = false;
  // The chip takes a page of sector 6 again only after the sector was erased.
  bool erasesSector6 = false;

  std::string version;                // the program's version record (6 bytes)
  std::vector<uint8_t> programStart;  // check values of the program's first 512 bytes
  std::vector<uint8_t> copyChecks;    // check values of the settings copies (96 x 4 bytes)
  std::vector<uint8_t> copies;        // the settings copies, 192 pages of 256 bytes
  std::vector<uint8_t> memories;      // memory 1, then memory 2 (48 KiB)
  // Not the panel's: the check values of the first 512 bytes of the Starter updater image
  // for its chip, what a Starter update writes there; empty where there is none.
  std::vector<uint8_t> updaterStart;
  // Set once updaterStart was looked for (it may stay empty).
  bool updaterLooked = false;
};

// The parts of PanelShows the rule can ask for, in the order it asks.
enum class PanelPart : uint8_t { Version, ProgramStart, CopyChecks, Copies, Memories, Updater };

enum class Evidence : uint8_t {
  // The rule needs a part the panel's view does not hold yet: read it and ask again.
  Unread,
  // No run of the record can have left the panel as it is: another panel.
  NotThisPanel,
  // It can, but the panel is exactly as the record found it: a twin, or the record's own
  // panel cut before its first change. Treated as a panel with no record.
  Untouched,
  // It can, and the panel shows erasure where the record found data, but nothing the runs
  // wrote: only the person at the panel can say it is that panel.
  ErasureOnly,
  // It can, and a block holds what the record's runs wrote: the record applies.
  Proven,
};

// Where the evidence was found (or the part that told the panel apart), for tests and for
// the record line of a run report.
enum class EvidenceArea : uint8_t { None, Model, Program, Starter, Copies, Memories };

struct Judgement {
  Evidence evidence = Evidence::Unread;
  PanelPart need = PanelPart::Version;  // with Unread
  EvidenceArea area = EvidenceArea::None;
};

// The check values (u16 sum, u8 xor, u8 rot) of a 512-byte block that is all 0xFF.
std::vector<uint8_t> ErasedBlockChecks();

// A Starter update's record and the update record its run wrote after it (the same port and
// file, not older): the update record takes the Starter record's place, and both stand only
// where the host stopped between writing the one and removing the other. The Starter
// update is then that run's first change, and what proves it proves the update record too.
bool OfOneRun(const RecoveryRecord& starterUpdate, const RecoveryRecord& update);

// Whether `record` may act on the panel that shows `panel`. Records that finish nothing (a
// backup, a finished update) are NotThisPanel. Pure: the same arguments, the same answer.
Judgement JudgeRecord(const RecoveryRecord& record, const PanelShows& panel);

}  // namespace tavrino::state
