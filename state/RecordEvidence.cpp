// SPDX-License-Identifier: GPL-2.0-or-later
// The evidence rule (see RecordEvidence.h and docs/records.md). Each kind of record is
// judged area by area in the order its runs change them: the model (chip, board,
// Starter), the program, sector 6's settings copies, the settings memories. An area the
// runs cannot yet have touched must be exactly as recorded; an area they may have changed
// must hold, block by block, what was there before, what they wrote, or (where their
// change begins with an erase) 0xFF. A block that holds what they wrote and neither 0xFF
// nor what was there before is proof; an erased block where the record found data is
// erasure, never proof.
#include "state/RecordEvidence.h"

#include <algorithm>

#include "firmware/Checksum.h"

namespace tavrino::state {

namespace {

constexpr size_t kPage = 0x100;  // a flash page and a settings memory block alike
constexpr size_t kCopyPages = kSector6SavedBytes / kPage;
constexpr size_t kMemoryBlocks = kMemoriesBytes / kPage;

bool Erased(const uint8_t* bytes, size_t n) {
  return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0xFF; });
}

bool Erased(const std::string& text) {
  return !text.empty() && Erased(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The page at offset of image is `page`.
bool PageIs(const uint8_t* page, const std::vector<uint8_t>& image, size_t offset) {
  return image.size() >= offset + kPage &&
         std::equal(page, page + kPage, image.begin() + static_cast<long>(offset));
}

bool PageIsAny(const uint8_t* page, const std::vector<std::vector<uint8_t>>& images,
               size_t offset) {
  return std::any_of(images.begin(), images.end(),
                     [&](const auto& image) { return PageIs(page, image, offset); });
}

// What one record's judgement has found so far.
class Finding {
 public:
  Judgement Need(PanelPart part) const { return {Evidence::Unread, part, EvidenceArea::None}; }
  Judgement Other(EvidenceArea area) const { return {Evidence::NotThisPanel, {}, area}; }
  void Proof(EvidenceArea area) {
    if (proof_ == EvidenceArea::None) proof_ = area;
  }
  void Erasure(EvidenceArea area) {
    if (erasure_ == EvidenceArea::None) erasure_ = area;
  }
  Judgement End() const {
    if (proof_ != EvidenceArea::None) return {Evidence::Proven, {}, proof_};
    if (erasure_ != EvidenceArea::None) return {Evidence::ErasureOnly, {}, erasure_};
    return {Evidence::Untouched, {}, EvidenceArea::None};
  }

 private:
  EvidenceArea proof_ = EvidenceArea::None;
  EvidenceArea erasure_ = EvidenceArea::None;
};

// The settings copies page by page: as saved, as one of the runs wrote them (or a failed
// settings check found them), or erased where the chip erases sector 6 to write it.
// False: a page no run of the record can have left.
bool CopiesAsTheRunsLeftThem(const RecoveryRecord& r, const PanelShows& p, Finding& f) {
  for (size_t n = 0; n < kCopyPages; ++n) {
    const uint8_t* page = p.copies.data() + kPage * n;
    const size_t written = kBootCopyBytes + kPage * n;
    const bool saved = PageIs(page, r.sector6Saved, kPage * n);
    const bool wrote = PageIs(page, r.sector6Written, written) ||
                       PageIsAny(page, r.earlierSector6Written, written);
    const bool erased = Erased(page, kPage);
    if (!saved && !wrote && !(erased && p.erasesSector6)) return false;
    if (wrote && !saved && !erased) f.Proof(EvidenceArea::Copies);
    if (erased && !saved) f.Erasure(EvidenceArea::Copies);
  }
  return true;
}

// The memories block by block: as read, or as one of the runs wrote them (or a failed
// settings check found them). A memory block is written in place, never erased.
bool MemoriesAsTheRunsLeftThem(const RecoveryRecord& r, const PanelShows& p, Finding& f) {
  for (size_t n = 0; n < kMemoryBlocks; ++n) {
    const uint8_t* block = p.memories.data() + kPage * n;
    const bool read = PageIs(block, r.memoriesRead, kPage * n);
    const bool wrote = PageIs(block, r.memoriesWritten, kPage * n) ||
                       PageIsAny(block, r.earlierMemoriesWritten, kPage * n);
    if (!read && !wrote) return false;
    if (wrote && !read && !Erased(block, kPage)) f.Proof(EvidenceArea::Memories);
  }
  return true;
}

bool StarterAsRecorded(const RecoveryRecord& r, const PanelShows& p) {
  return p.starterVersion == r.starterVersion && p.starterLanguage == r.starterLanguage;
}

// An update: the program (erased sector by sector from sector 0, then written from its
// first block up), then sector 6, then the memories.
Judgement JudgeUpdate(const RecoveryRecord& r, const PanelShows& p) {
  Finding f;
  // A Starter update of the same run may have come first.
  if (p.flashType != r.flashType || p.secondHalf != r.secondHalf ||
      !(StarterAsRecorded(r, p) || p.starterAsUpdated))
    return f.Other(EvidenceArea::Model);

  if (p.version.empty()) return f.Need(PanelPart::Version);
  const std::string& before = r.panelVersionRecord;
  const bool ofAFile = p.version == r.fileVersionRecord ||
                       std::find(r.earlierFileVersions.begin(), r.earlierFileVersions.end(),
                                 p.version) != r.earlierFileVersions.end();
  const bool erased = Erased(p.version);
  // From phase 2 on the program was written whole before: it is a file's, or a later run's
  // erasure; the program found before only where a file holds the same.
  const bool programWritten = r.phase >= RecordPhase::Sector6;
  if (!ofAFile && !erased && (programWritten || p.version != before))
    return f.Other(EvidenceArea::Program);
  if (ofAFile && !erased && p.version != before) {
    f.Proof(EvidenceArea::Program);
  } else if (!Erased(before)) {
    // The run erases sector 0 first and writes from the program's first block up only after
    // its last erase: with the version record erased, a first block holding data was
    // written after the run's erasure; an erased first block is erasure.
    if (p.programStart.empty()) return f.Need(PanelPart::ProgramStart);
    const bool startErased = p.programStart == ErasedBlockChecks();
    if (startErased)
      f.Erasure(EvidenceArea::Program);
    else if (erased)
      f.Proof(EvidenceArea::Program);
  }

  if (r.phase < RecordPhase::Sector6) {
    // Sector 6 untouched: its check values exactly as before the first change.
    if (p.copyChecks.empty()) return f.Need(PanelPart::CopyChecks);
    if (p.copyChecks != r.copyChecks) return f.Other(EvidenceArea::Copies);
  } else {
    if (p.copies.empty()) return f.Need(PanelPart::Copies);
    if (!CopiesAsTheRunsLeftThem(r, p, f)) return f.Other(EvidenceArea::Copies);
  }

  if (!r.memoriesRead.empty()) {
    if (p.memories.empty()) return f.Need(PanelPart::Memories);
    if (r.phase < RecordPhase::Memories) {
      if (p.memories != r.memoriesRead) return f.Other(EvidenceArea::Memories);
    } else if (!MemoriesAsTheRunsLeftThem(r, p, f)) {
      return f.Other(EvidenceArea::Memories);
    }
  }
  return f.End();
}

// A Starter update: sector 0 (erased on some chips, then the updater written over the
// program's start) and then the Starter; the version record and the settings untouched.
Judgement JudgeStarterUpdate(const RecoveryRecord& r, const PanelShows& p) {
  Finding f;
  const bool asRecorded = StarterAsRecorded(r, p);
  if (p.flashType != r.flashType || p.secondHalf != r.secondHalf ||
      !(asRecorded || p.starterAsUpdated))
    return f.Other(EvidenceArea::Model);
  if (p.version.empty()) return f.Need(PanelPart::Version);
  if (p.version != r.panelVersionRecord) return f.Other(EvidenceArea::Program);
  if (p.copyChecks.empty()) return f.Need(PanelPart::CopyChecks);
  if (p.copyChecks != r.copyChecks) return f.Other(EvidenceArea::Copies);
  // The new Starter is the updater's work.
  if (!asRecorded) {
    f.Proof(EvidenceArea::Starter);
    return f.End();
  }
  if (Erased(r.panelVersionRecord)) return f.End();
  if (p.programStart.empty()) return f.Need(PanelPart::ProgramStart);
  if (!p.updaterLooked) return f.Need(PanelPart::Updater);
  if (p.programStart == ErasedBlockChecks())
    f.Erasure(EvidenceArea::Program);
  else if (!p.updaterStart.empty() && p.programStart == p.updaterStart)
    f.Proof(EvidenceArea::Program);
  return f.End();
}

// A restore: the settings alone (sector 6 where it writes the copies, then the memories);
// the model and the program exactly as it found them.
Judgement JudgeRestore(const RecoveryRecord& r, const PanelShows& p) {
  Finding f;
  if (p.flashType != r.flashType || p.secondHalf != r.secondHalf || !StarterAsRecorded(r, p))
    return f.Other(EvidenceArea::Model);
  if (p.version.empty()) return f.Need(PanelPart::Version);
  if (p.version != r.panelVersionRecord) return f.Other(EvidenceArea::Program);
  if (r.sector6Written.empty()) {
    if (p.copyChecks.empty()) return f.Need(PanelPart::CopyChecks);
    if (p.copyChecks != r.copyChecks) return f.Other(EvidenceArea::Copies);
  } else {
    if (p.copies.empty()) return f.Need(PanelPart::Copies);
    if (!CopiesAsTheRunsLeftThem(r, p, f)) return f.Other(EvidenceArea::Copies);
  }
  if (p.memories.empty()) return f.Need(PanelPart::Memories);
  if (!MemoriesAsTheRunsLeftThem(r, p, f)) return f.Other(EvidenceArea::Memories);
  return f.End();
}

}  // namespace

std::vector<uint8_t> ErasedBlockChecks() {
  const std::vector<uint8_t> erased(2 * kPage, 0xFF);
  const HalfChecksum c = BlockChecksum(erased.data(), erased.size());
  return {static_cast<uint8_t>(c.sum), static_cast<uint8_t>(c.sum >> 8), c.xorValue, c.rot};
}

bool OfOneRun(const RecoveryRecord& s, const RecoveryRecord& u) {
  return s.kind == RecordKind::StarterUpdate && u.kind == RecordKind::Update && s.port == u.port &&
         s.fileSize == u.fileSize && s.fileHash == u.fileHash && s.flashType == u.flashType &&
         s.secondHalf == u.secondHalf && s.panelVersionRecord == u.panelVersionRecord &&
         s.copyChecks == u.copyChecks && u.writtenAt >= s.writtenAt;
}

Judgement JudgeRecord(const RecoveryRecord& record, const PanelShows& panel) {
  // Finished work and records without the panel's own data prove nothing of any panel.
  if (!record.Bound() || record.phase == RecordPhase::Finished)
    return {Evidence::NotThisPanel, {}, EvidenceArea::None};
  switch (record.kind) {
    case RecordKind::Update:
      return JudgeUpdate(record, panel);
    case RecordKind::StarterUpdate:
      return JudgeStarterUpdate(record, panel);
    case RecordKind::Restore:
      return JudgeRestore(record, panel);
    case RecordKind::Backup:
      break;
  }
  return {Evidence::NotThisPanel, {}, EvidenceArea::None};
}

}  // namespace tavrino::state
