// SPDX-License-Identifier: GPL-2.0-or-later
// bench_fingerprint: what binding recovery records to their panel costs a Program run, on
// the simulated panel in real time (bytes at the line rate, the panel's own working times)
// on a fake clock, so the figures are the line's and the panel's, not this machine's.
//
//   - the fingerprint every Program run takes before its first change: the check values of
//     the 96 blocks of the settings copies (its share of the run: the target is below 2 %);
//   - the reads of the evidence rule when the next run meets the record of a run cut in the
//     middle of the settings conversion, the most it reads (both memories and the copies);
//   - the BootCopy comparison a run whose panel already holds the file's program makes on
//     every chip (32 check values).
//
// The run: 1.03.05 pol with settings of data format 103 on an AMD chip, the file 1.04.02
// eng, unattended, as bench/run's Program run. Prints key=value lines.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "firmware/Packer.h"
#include "frontend/StatusLog.h"
#include "run/Subsystems.h"
#include "sim/InProcessLine.h"
#include "sim/SimulatedPanel.h"
#include "tests/support/ScriptedFrontEnd.h"

namespace {

using namespace tavrino;
namespace fs = std::filesystem;

class Time : public sim::TimeSource {
 public:
  explicit Time(FakeClock& clock) : clock_(clock) {}
  uint32_t NowMs() override { return clock_.NowMs(); }
  void AdvanceMs(uint32_t ms) override { clock_.Advance(ms); }

 private:
  FakeClock& clock_;
};

// The requests of one run, from entry `from` of the panel's transcript: each with what it
// was and how long it held the line, from its first byte to the next request's first byte
// (its answer, the panel's work and the tool's turnaround).
struct Request {
  std::string what;
  double ms;
};
std::vector<Request> Requests(const sim::SimulatedPanel& panel, size_t from) {
  const auto& t = panel.Transcript();
  std::vector<size_t> at;
  for (size_t i = from; i < t.size(); ++i)
    if (t[i].fromTool && !t[i].dropped) at.push_back(i);
  std::vector<Request> out;
  for (size_t k = 0; k < at.size(); ++k) {
    const uint64_t start = t[at[k]].startUs;
    const uint64_t end = k + 1 < at.size() ? t[at[k + 1]].startUs : t.back().endUs;
    out.push_back({t[at[k]].decoded, static_cast<double>(end - start) / 1000.0});
  }
  return out;
}

double WholeMs(const sim::SimulatedPanel& panel, size_t from) {
  const auto& t = panel.Transcript();
  return static_cast<double>(t.back().endUs - t[from].startUs) / 1000.0;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.rfind(prefix, 0) == 0;
}

// Check values of sector 6 from the settings copies on (0x64000..0x6FFFF): "Checksum
// 0x64000 length 0x00200".
bool CopyCheck(const std::string& what) {
  return StartsWith(what, "Checksum 0x6") && what.size() > 13 && what[12] >= '4';
}
// Check values of BootCopy (0x60000..0x63FFF).
bool BootCopyCheck(const std::string& what) {
  return StartsWith(what, "Checksum 0x6") && what.size() > 13 && what[12] < '4';
}

struct Share {
  size_t count = 0;
  double ms = 0;
};
// The requests before the first erase that `pick` chooses.
template <typename Pick>
Share BeforeTheFirstErase(const std::vector<Request>& requests, Pick pick) {
  Share s;
  for (const Request& r : requests) {
    if (StartsWith(r.what, "Erase")) break;
    if (!pick(r.what)) continue;
    ++s.count;
    s.ms += r.ms;
  }
  return s;
}

struct Bench {
  explicit Bench(const std::string& file)
      : time(clock), line(panel, time), core(line, clock, ui, log) {
    panel.Config().flashType = 2;
    panel.SynthesizeProgram("1.03.05", 0);
    panel.FillSettings(103);
    panel.Timing().pace = true;
    core.file.FirmwareFileName = file;
  }
  Outcome Program() {
    ui.defaultAnswer = true;
    return core.Program(true);
  }
  FakeClock clock{1000};
  Time time;
  sim::SimulatedPanel panel;
  sim::InProcessLine line;
  test::ScriptedFrontEnd ui;
  StatusLog log{59, 11};
  Subsystems core;
};

void Print(const char* key, const Share& s, double whole) {
  std::printf("%s_exchanges=%zu\n%s_ms=%.1f\n%s_percent=%.2f\n", key, s.count, key, s.ms, key,
              100.0 * s.ms / whole);
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path root =
      fs::path(tmp ? tmp : "/tmp") / ("tavrino-bench-fingerprint-" + std::to_string(::getpid()));
  fs::create_directories(root / "state");
  ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
  std::vector<uint8_t> packed;
  std::string error;
  if (!PackFirmware({sim::SimulatedPanel::SyntheticProgram("1.04.02", 1)}, nullptr, packed,
                    error)) {
    std::fprintf(stderr, "bench_fingerprint: %s\n", error.c_str());
    return 1;
  }
  const std::string file = (root / "file.17").string();
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(packed.data()),
             static_cast<std::streamsize>(packed.size()));
  int status = 0;

  // The Program run, and the fingerprint it takes before its first change.
  Bench whole(file);
  if (whole.Program() != Outcome::Updated) {
    std::fprintf(stderr, "bench_fingerprint: the Program run did not update the panel\n");
    status = 1;
  }
  const std::vector<Request> run = Requests(whole.panel, 0);
  const double programMs = WholeMs(whole.panel, 0);
  const Share fingerprint = BeforeTheFirstErase(run, CopyCheck);
  std::printf("program_exchanges=%zu\nprogram_ms=%.1f\n", run.size(), programMs);
  Print("fingerprint", fingerprint, programMs);

  // The same file again on the panel it left: the BootCopy comparison of a run that finds
  // the file's program.
  const size_t sameFrom = whole.panel.Transcript().size();
  if (whole.Program() != Outcome::SameProgram) {
    std::fprintf(stderr, "bench_fingerprint: the second run did not find the file's program\n");
    status = 1;
  }
  const std::vector<Request> same = Requests(whole.panel, sameFrom);
  Share bootCopy;
  for (const Request& r : same)
    if (BootCopyCheck(r.what)) {
      ++bootCopy.count;
      bootCopy.ms += r.ms;
    }
  Print("bootcopy", bootCopy, programMs);

  // A run cut in the middle of the conversion (its 40th memory 1 write), then the same
  // command: the evidence rule's reads (the program's first block, the copies, both
  // memories) before the run changes anything.
  uint32_t cutAt = 0, writes = 0;
  for (size_t k = 0; k < run.size() && cutAt == 0; ++k)
    if (StartsWith(run[k].what, "WriteSettings memory 1") && ++writes == 40)
      cutAt = static_cast<uint32_t>(k + 1);
  Bench cut(file);
  cut.panel.FaultSettings().cutAfterFrame = cutAt;
  cut.Program();
  cut.panel.FaultSettings() = {};
  cut.panel.PowerCycle(uint64_t{cut.clock.NowMs()} * 1000);
  const size_t rerunFrom = cut.panel.Transcript().size();
  if (cut.Program() != Outcome::Updated) status = 1;
  const std::vector<Request> rerun = Requests(cut.panel, rerunFrom);
  const Share rule = BeforeTheFirstErase(rerun, [](const std::string& w) {
    return StartsWith(w, "ReadSettings") || StartsWith(w, "ReadFlash 0x6") ||
           StartsWith(w, "Checksum 0x00000");
  });
  Print("evidence_reads", rule, programMs);
  // The run that finishes from the record takes the settings from it instead of reading
  // them again: the whole of it against an uninterrupted run.
  const double rerunMs = WholeMs(cut.panel, rerunFrom);
  std::printf("rerun_exchanges=%zu\nrerun_ms=%.1f\nrerun_percent=%.2f\n", rerun.size(), rerunMs,
              100.0 * rerunMs / programMs);

  fs::remove_all(root);
  return status;
}
