// SPDX-License-Identifier: GPL-2.0-or-later
// crash-sweep: runs the sweep over the cases and prints what it tried and what failed,
// with the command that replays each failing point alone.
//
//   crash-sweep [--stride N] [--case NAME]... [--point KIND:N[:J]] [--jobs N]
//               [--panel-only | --host-only] [--no-stale] [--no-twice] [--failures FILE]
//               [--adversary-stride N] [--no-restore] [--no-spoil] [--no-declined]
//               [--state-root DIR] [-v]
//   crash-sweep --steps [--case NAME]...    each case's steps: first exchange and count
//
// The state folders of the points go under DIR (default: a new folder in /dev/shm, else in
// the system's temporary folder), removed at the end unless -v.
// Exit status: 0 when every point held, 1 when one failed, 2 for bad use.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "firmware/Packer.h"
#include "support/TestUpdaterFolder.h"
#include "tests/sweep/Sweep.h"

namespace tavrino::sweep {
namespace {

namespace fs = std::filesystem;

// Everything taken from the command line; sweep is handed to the sweep functions as is, and self
// is the program's own name as used in each reproduce command.
struct Options {
  SweepOptions sweep;
  std::vector<std::string> cases;
  // Kind and the rest after the first colon, left unparsed: "cut2:5:3" is held as "cut2" and
  // "5:3".
  std::optional<std::pair<std::string, std::string>> point;
  unsigned jobs = 1;
  bool steps = false;
  // Path of the full failure list; empty means no list is written.
  std::string failures;
  // Empty until Main fills it; when Main makes the folder itself it also removes it at the end.
  fs::path stateRoot;
  std::string self;
};

// Printed after the error message whenever parsing fails.
const char kUsage[] =
    "usage: crash-sweep [--stride N] [--case NAME]... [--point KIND:N[:J]] [--jobs N]\n"
    "                   [--panel-only | --host-only] [--no-stale] [--no-twice]\n"
    "                   [--host-stride N] [--adversary-stride N]\n"
    "                   [--no-restore] [--no-spoil] [--no-declined]\n"
    "                   [--failures FILE] [--state-root DIR] [-v]\n"
    "       crash-sweep --steps [--case NAME]...\n"
    "KIND: cut, stop, cut2 (N:J), hostfail, hoststop, restore, rstop, spoil,\n"
    "      spoil-restore, declined\n";

// Returns false at the first bad argument, with error holding its message; every argument is
// checked before the next is read, so only the first problem is reported.
bool Parse(int argc, char** argv, Options& o, std::string& error) {
  std::error_code e;
  // As the caller can type it from where it stands.
  const fs::path self = fs::weakly_canonical(fs::absolute(argv[0]), e);
  const fs::path relative = fs::relative(self, fs::current_path(e), e);
  o.self = relative.empty() || *relative.begin() == ".." ? self.string() : relative.string();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Consumes the following argument by advancing i; with none left it sets error and returns an
    // empty string, which the check after the option turns into a failure.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return "";
      }
      return argv[++i];
    };
    if (a == "--stride") {
      const std::string v = value();
      // strtoul gives 0 for text that is not a number, so "x" is rejected here, while "3x" reads
      // as 3.
      o.sweep.stride = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
      if (o.sweep.stride == 0) error = "--stride takes a number from 1";
    } else if (a == "--host-stride") {
      const std::string v = value();
      o.sweep.hostStride = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
      if (o.sweep.hostStride == 0) error = "--host-stride takes a number from 1";
    } else if (a == "--adversary-stride") {
      o.sweep.adversaryStride = static_cast<uint32_t>(std::strtoul(value().c_str(), nullptr, 10));
    } else if (a == "--no-restore") {
      o.sweep.restore = false;
    } else if (a == "--no-spoil") {
      o.sweep.spoil = false;
    } else if (a == "--no-declined") {
      o.sweep.declined = false;
    } else if (a == "--case") {
      o.cases.push_back(value());
      // Names are checked here so that later code can dereference FindCase for every name in
      // cases.
      if (!FindCase(o.cases.back())) error = "no case " + o.cases.back();
    } else if (a == "--point") {
      const std::string v = value();
      // Only the first colon splits, so the point's own N:J form for cut2 survives in the second
      // part.
      const size_t colon = v.find(':');
      if (colon == std::string::npos) {
        error = "--point takes KIND:N";
      } else {
        o.point = std::make_pair(v.substr(0, colon), v.substr(colon + 1));
      }
    } else if (a == "--jobs") {
      o.jobs = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
      if (o.jobs == 0) error = "--jobs takes a number from 1";
    } else if (a == "--panel-only") {
      // The two side switches each clear the other side's flag; giving both turns both sides off.
      o.sweep.host = false;
    } else if (a == "--host-only") {
      o.sweep.panel = false;
    } else if (a == "--no-stale") {
      o.sweep.stale = false;
    } else if (a == "--steps") {
      o.steps = true;
    } else if (a == "--no-twice") {
      o.sweep.twice = false;
    } else if (a == "--failures") {
      o.failures = value();
    } else if (a == "--state-root") {
      o.stateRoot = value();
    } else if (a == "-v" || a == "--verbose") {
      o.sweep.verbose = true;
    } else {
      error = "unknown option " + a;
    }
    if (!error.empty()) return false;
  }
  // A point number means something only within one case's run, so exactly one case is required.
  if (o.point && o.cases.size() != 1) {
    error = "--point needs exactly one --case";
    return false;
  }
  // With no --case, every case is swept in the order Cases() gives.
  if (o.cases.empty())
    for (const Case& c : Cases()) o.cases.push_back(c.name);
  return true;
}

// The reference of one case: its file, its panels and the uninterrupted runs.
bool MakeReference(const Case& c, const fs::path& root, const fs::path& updaters, Reference& ref,
                   std::string& error) {
  // Reference folder is root/NAME, the packed file root/NAME.17 beside it, so removing the folder
  // leaves the file to be removed on its own.
  ref.c = &c;
  ref.updaters = updaters;
  ref.root = root / c.name;
  Fresh(ref.root);
  std::error_code e;
  Bytes packed;
  // One synthetic program at the case's file version, packed into the .17 image the runs update
  // from.
  if (!PackFirmware({sim::SimulatedPanel::SyntheticProgram(c.fileVersion, 1)}, nullptr, packed,
                    error))
    return false;
  ref.file = (root / (c.name + ".17")).string();
  std::ofstream(ref.file, std::ios::binary)
      .write(reinterpret_cast<const char*>(packed.data()),
             static_cast<std::streamsize>(packed.size()));
  ref.before = Prepared(c);
  ref.otherBefore = Prepared(c, true);
  // Two uninterrupted runs, from the case's prepared panel and from its other variant; each must
  // end Updated, and the panel contents it leaves become the state later points are compared with.
  for (const bool other : {false, true}) {
    Bench bench(other ? ref.otherBefore : ref.before);
    Session session(bench, ref.file, ref.updaters);
    const fs::path home = ref.root / (other ? "twin-other" : "twin");
    const RunResult r = RunProgram(bench, session, home);
    // The run's home is dropped right away; errors removing it are ignored through e.
    fs::remove_all(home, e);
    if (r.outcome != Outcome::Updated) {
      error = c.name + ": the uninterrupted run " + Tail(r);
      return false;
    }
    (other ? ref.otherWant : ref.want) = bench.Contents();
    // Only the first run's result is kept as the twin, whose labels give the exchange count and
    // the step boundaries.
    if (!other) ref.twin = r;
  }
  // PrepareRunKinds reports success with an empty string; a message is prefixed with the case
  // name.
  error = PrepareRunKinds(ref);
  if (!error.empty()) error = c.name + ": " + error;
  return error.empty();
}

// --- Findings cross process boundaries as lines of tab-separated fields ---

std::string Clean(std::string s) {
  // A tab or newline inside a field would split it or start a false row, so both become spaces;
  // the change is lossy.
  for (char& ch : s)
    if (ch == '\t' || ch == '\n') ch = ' ';
  return s;
}

// One case's result: the counts shown in the tables' unit columns and every point tried.
struct Row {
  std::string caseName;
  uint32_t exchanges = 0;
  size_t fileOps = 0;
  uint32_t restoreExchanges = 0;
  std::vector<Finding> findings;
};

// A "case" line of five fields, then one "finding" line per point with kind, point, step, a 1/0
// note flag and the message last.
void WriteRow(std::ostream& out, const Row& row) {
  out << "case\t" << row.caseName << '\t' << row.exchanges << '\t' << row.fileOps << '\t'
      << row.restoreExchanges << '\n';
  for (const Finding& f : row.findings)
    out << "finding\t" << Clean(f.kind) << '\t' << Clean(f.point) << '\t' << Clean(f.step) << '\t'
        << (f.note ? 1 : 0) << '\t' << Clean(f.what) << '\n';
}

// Finding lines join the most recent case line; findings before any case line, and lines of any
// other shape, are dropped.
std::vector<Row> ReadRows(std::istream& in) {
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t')) fields.push_back(field);
    if (fields.size() == 5 && fields[0] == "case") {
      rows.push_back({fields[1],
                      static_cast<uint32_t>(std::stoul(fields[2])),
                      static_cast<size_t>(std::stoul(fields[3])),
                      static_cast<uint32_t>(std::stoul(fields[4])),
                      {}});
    } else if (fields.size() >= 5 && fields[0] == "finding" && !rows.empty()) {
      rows.back().findings.push_back(
          {fields[1], fields[2], fields[3], fields.size() > 5 ? fields[5] : "", fields[4] == "1"});
    }
  }
  return rows;
}

Row SweepCase(const Case& c, const Options& o, const fs::path& updaters) {
  Row row;
  row.caseName = c.name;
  Reference ref;
  std::string error;
  // A reference that cannot be built becomes one "setup" failure with zero counts, so the case
  // still shows up and the exit status is 1.
  if (!MakeReference(c, o.stateRoot, updaters, ref, error)) {
    row.findings.push_back({"setup", "-", "-", error, false});
    return row;
  }
  // Counted as the uninterrupted run's labels, one per exchange.
  row.exchanges = static_cast<uint32_t>(ref.twin.labels.size());
  const std::string kind = o.point ? o.point->first : "";
  const bool panelPoint = kind == "cut" || kind == "stop" || kind == "cut2";
  const bool hostPoint = kind == "hostfail" || kind == "hoststop";
  const bool restorePoint = kind == "restore" || kind == "rstop";
  const bool spoilPoint = kind == "spoil" || kind == "spoil-restore";
  // The run kinds of their own belong to the panel side.
  const bool ownKind = o.sweep.panel && (!o.point || (!panelPoint && !hostPoint));
  if (o.sweep.panel && (!o.point || panelPoint)) SweepPanel(ref, o.sweep, o.point, row.findings);
  if (o.sweep.host && (!o.point || hostPoint))
    SweepHost(ref, o.sweep, o.point, row.findings, row.fileOps);
  // Taken from the restore run the reference holds, before SweepRestore, which may set it again.
  row.restoreExchanges = static_cast<uint32_t>(ref.restoreRun.labels.size());
  // With a point the kind alone decides, so a --no-restore is then ignored; without one the option
  // flags decide; the same holds for spoil and declined below.
  if (ownKind && (o.point ? restorePoint : o.sweep.restore))
    SweepRestore(ref, o.sweep, o.point, row.findings, row.restoreExchanges);
  if (ownKind && (o.point ? spoilPoint : o.sweep.spoil))
    SweepSpoil(ref, o.sweep, o.point, row.findings);
  if (ownKind && (o.point ? kind == "declined" : o.sweep.declined))
    SweepDeclined(ref, o.sweep, o.point, row.findings);
  std::error_code e;
  // With -v the state folders stay for inspection; the packed file is removed either way.
  if (!o.sweep.verbose) fs::remove_all(ref.root, e);
  fs::remove(ref.file, e);
  return row;
}

// Runs the cases in up to o.jobs child processes, each writing its rows to a file.
std::vector<Row> SweepAll(const Options& o, const fs::path& updaters) {
  std::vector<Row> rows;
  // One job or one case runs in this process, with no files in between.
  if (o.jobs <= 1 || o.cases.size() <= 1) {
    for (const std::string& name : o.cases) rows.push_back(SweepCase(*FindCase(name), o, updaters));
    return rows;
  }
  std::vector<std::pair<pid_t, fs::path>> children;
  // At most min(jobs, cases) workers; worker w takes cases w, w+jobs, w+2*jobs: five cases on two
  // jobs give worker 0 cases 0, 2, 4 and worker 1 cases 1, 3.
  for (unsigned w = 0; w < o.jobs && w < o.cases.size(); ++w) {
    const fs::path out = o.stateRoot / ("rows-" + std::to_string(w) + ".tsv");
    // Output still buffered at the fork would be printed once by each child as well.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
      std::ofstream file(out);
      for (size_t i = w; i < o.cases.size(); i += o.jobs)
        WriteRow(file, SweepCase(*FindCase(o.cases[i]), o, updaters));
      file.close();
      // _Exit leaves without exit handlers or static destructors in the child, and exits 1 when
      // any write or the close failed.
      std::_Exit(file ? 0 : 1);
    }
    children.push_back({child, out});
  }
  std::vector<Row> found;
  for (const auto& [child, out] : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    std::ifstream in(out);
    for (Row& r : ReadRows(in)) found.push_back(std::move(r));
    // A worker that exited nonzero or was killed adds a "worker" row whose setup failure makes the
    // exit status 1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      found.push_back({"worker", 0, 0, 0, {{"setup", "-", "-", "a worker process failed", false}}});
  }
  // In the order asked for, whichever worker ran them; a failed worker's row last.
  std::vector<bool> taken(found.size(), false);
  // Each name takes every untaken row of that name, so a case given twice has both its rows at the
  // first position.
  for (const std::string& name : o.cases)
    for (size_t i = 0; i < found.size(); ++i)
      if (!taken[i] && found[i].caseName == name) {
        rows.push_back(found[i]);
        taken[i] = true;
      }
  for (size_t i = 0; i < found.size(); ++i)
    if (!taken[i]) rows.push_back(found[i]);
  return rows;
}

// --- The table ---

struct Column {
  // Matched against Finding.kind; kinds with a slash are variants of the point kind before it.
  const char* kind;
  const char* title;
};
const Column kPanelColumns[] = {{"cut", "line cut"},
                                {"stop", "Stop"},
                                {"cut2", "cut twice"},
                                {"cut/other", "other panel"},
                                {"cut/elsewhere", "updated elsewhere"},
                                {"cut/twin", "twin"},
                                {"cut/erased-old", "erased copies, old program"},
                                {"cut/erased-new", "erased copies, file's program"},
                                {"cut/other-program", "same settings, other program"}};
const Column kHostColumns[] = {{"hostfail", "refused"},
                               {"hoststop", "process stopped"},
                               {"hoststop/other", "other panel"},
                               {"hoststop/elsewhere", "updated elsewhere"},
                               {"hoststop/twin", "twin"},
                               {"hoststop/erased-old", "erased copies, old program"},
                               {"hoststop/erased-new", "erased copies, file's program"},
                               {"hoststop/other-program", "same settings, other program"}};
const Column kRestoreColumns[] = {{"restore", "line cut"},
                                  {"rstop", "Stop"},
                                  {"restore/removed", "backup removed"},
                                  {"restore/pruned", "backup pruned"}};
const Column kOwnColumns[] = {{"spoil", "check fails, then again"},
                              {"spoil/twin", "check fails, then the twin"},
                              {"spoil-restore", "restore's check fails, then again"},
                              {"declined", "question declined"}};

// Per kind: points tried, points that failed, and points that held with a note.
struct Count {
  size_t tried = 0, failed = 0, notes = 0;
};

// Every finding counts as tried; a note never counts as failed, and a finding with an empty
// message held.
std::map<std::string, Count> Counts(const Row& row) {
  std::map<std::string, Count> counts;
  for (const Finding& f : row.findings) {
    Count& c = counts[f.kind];
    ++c.tried;
    if (f.note)
      ++c.notes;
    else if (!f.what.empty())
      ++c.failed;
  }
  return counts;
}

// Notes are points that held with something worth saying: a panel left unchanged by a run
// that would not guess, a cell the run never wrote.
std::string Cell(const Count& c) {
  if (c.tried == 0) return "-";
  // Tried 12, failed 1, noted 2 prints "12 / 1 (2 n)".
  std::string text = std::to_string(c.tried) + " / " + std::to_string(c.failed);
  if (c.notes > 0) text += " (" + std::to_string(c.notes) + " n)";
  return text;
}

// Which of the row's counts fills the unit column; None leaves the column out.
enum class Unit { Exchanges, FileOps, RestoreExchanges, None };

template <size_t N>
void PrintTable(const std::vector<Row>& rows, const char* side, const char* unit,
                const Column (&columns)[N], Unit units_) {
  // Only the host table has the FileOps unit and the extra column of temporaries left.
  const bool host = units_ == Unit::FileOps;
  std::printf("\n%s (points tried / failed):\n\n| case |", side);
  if (units_ != Unit::None) std::printf(" %s |", unit);
  for (const Column& c : columns) std::printf(" %s |", c.title);
  if (host) std::printf(" temporaries left after the rerun |");
  std::printf("\n|---|");
  if (units_ != Unit::None) std::printf("---:|");
  // One right-aligned separator per column, plus the temporaries column for the host table.
  for (size_t i = 0; i < N + (host ? 1 : 0); ++i) std::printf("---:|");
  std::printf("\n");
  std::map<std::string, Count> total;
  size_t units = 0;
  for (const Row& row : rows) {
    const auto counts = Counts(row);
    // With Unit::None the exchange count is taken but never printed.
    const size_t n = host                               ? row.fileOps
                     : units_ == Unit::RestoreExchanges ? row.restoreExchanges
                                                        : row.exchanges;
    units += n;
    std::printf("| %s |", row.caseName.c_str());
    if (units_ != Unit::None) std::printf(" %zu |", n);
    for (const Column& c : columns) {
      const auto it = counts.find(c.kind);
      // A kind with no findings in this row prints as "-" and adds nothing to the totals.
      const Count count = it == counts.end() ? Count{} : it->second;
      std::printf(" %s |", Cell(count).c_str());
      total[c.kind].tried += count.tried;
      total[c.kind].failed += count.failed;
      total[c.kind].notes += count.notes;
    }
    if (host) {
      // A stop leaves the temporary of a write that never finished; the rerun removes it.
      const auto it = counts.find("hoststop/litter");
      // Read from the failed count of "hoststop/litter", a kind with no column of its own.
      const size_t left = it == counts.end() ? 0 : it->second.failed;
      total["litter"].failed += left;
      std::printf(" %zu |", left);
    }
    std::printf("\n");
  }
  std::printf("| all |");
  if (units_ != Unit::None) std::printf(" %zu |", units);
  for (const Column& c : columns) std::printf(" %s |", Cell(total[c.kind]).c_str());
  if (host) std::printf(" %zu |", total["litter"].failed);
  std::printf("\n");
}

std::string Command(const Options& o, const std::string& caseName, const Finding& f) {
  // The kind up to the first slash is what --point accepts: "cut/twin" at point 37 gives "--point
  // cut:37", and -v keeps the state folders of that run.
  const std::string kind = f.kind.substr(0, f.kind.find('/'));
  return o.self + " --case " + caseName + " --point " + kind + ":" + f.point + " -v";
}

// Where each step of the uninterrupted run begins: to read a failing point's number.
int PrintSteps(const Options& o, const fs::path& updaters) {
  for (const std::string& name : o.cases) {
    Reference ref;
    std::string error;
    // Stops at the first case whose reference cannot be built and returns 1.
    if (!MakeReference(*FindCase(name), o.stateRoot, updaters, ref, error)) {
      std::fprintf(stderr, "crash-sweep: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s:\n", name.c_str());
    auto starts = Boundaries(ref.twin.labels);
    // Starts are 1-based; the sentinel one past the last label closes the last range: ten labels
    // with starts 1, 4, 9 print 1-3, 4-8 and 9-10.
    starts.push_back(static_cast<uint32_t>(ref.twin.labels.size()) + 1);
    for (size_t i = 0; i + 1 < starts.size(); ++i)
      std::printf("  %5u-%-5u %s\n", starts[i], starts[i + 1] - 1,
                  ref.twin.labels[starts[i] - 1].c_str());
    std::error_code e;
    fs::remove_all(ref.root, e);
    fs::remove(ref.file, e);
  }
  return 0;
}

// Each point writes and flushes up to a dozen files: a folder in memory keeps the disk's
// flush time out of the sweep where there is one (the operations are the same).
fs::path StateRoot() {
  std::error_code e;
  if (fs::is_directory("/dev/shm", e) && ::access("/dev/shm", W_OK) == 0) {
    // create_directory returns false for a name that already exists, so up to 100 names from the
    // process id are tried before the system's temporary folder is used.
    for (int tries = 0; tries < 100; ++tries) {
      const fs::path dir = "/dev/shm/tavrino-crash-sweep-" + std::to_string(::getpid()) + "-" +
                           std::to_string(tries);
      if (fs::create_directory(dir, e)) return dir;
    }
  }
  return test::MakeTempFolder("tavrino-crash-sweep");
}

int Main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!Parse(argc, argv, o, error)) {
    std::fprintf(stderr, "crash-sweep: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  // A folder given with --state-root is never removed; only one made here is.
  const bool ownRoot = o.stateRoot.empty();
  if (ownRoot) o.stateRoot = StateRoot();
  const test::TestUpdaterFolder updaters;
  // The step listing builds references only, with no sweep and no timing.
  if (o.steps) {
    const int status = PrintSteps(o, updaters.Path());
    std::error_code e;
    if (ownRoot) fs::remove_all(o.stateRoot, e);
    return status;
  }
  const auto start = std::chrono::steady_clock::now();
  const std::vector<Row> rows = SweepAll(o, updaters.Path());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  size_t failures = 0;
  std::ofstream list;
  // When the file cannot be opened, list is false and only the screen output remains.
  if (!o.failures.empty()) list.open(o.failures);
  // Failures alike (same case, check, step and first words) are shown three at a time.
  std::map<std::string, size_t> alike;
  for (const Row& row : rows) {
    for (const Finding& f : row.findings) {
      if (f.what.empty() || f.note) continue;
      ++failures;
      const std::string line = "FAIL " + row.caseName + " " + f.kind + " at " + f.point + " [" +
                               f.step + "]: " + f.what +
                               "\n  reproduce: " + Command(o, row.caseName, f) + "\n";
      if (list) list << line;
      // Alike means the same case, kind and step and the same first 30 characters of the message.
      const std::string key = row.caseName + f.kind + f.step + f.what.substr(0, 30);
      const size_t seen = ++alike[key];
      // With --point every failure is shown, as the run tried only that point.
      if (seen <= 3 || o.point) std::fputs(line.c_str(), stdout);
    }
  }
  for (const auto& [key, n] : alike)
    if (n > 3 && !o.point)
      std::printf("  (%zu more failures alike not shown%s)\n", n - 3,
                  o.failures.empty() ? "; --failures FILE lists them all" : "");
  const std::string kind = o.point ? o.point->first : "";
  const bool panelPoint = kind == "cut" || kind == "stop" || kind == "cut2";
  // Any kind beginning with "host", which among the accepted kinds are hostfail and hoststop.
  const bool hostPoint = kind.rfind("host", 0) == 0;
  if (o.sweep.panel && (!o.point || panelPoint))
    PrintTable(rows, "Panel side: the line cut at an exchange, or Stop there", "exchanges",
               kPanelColumns, Unit::Exchanges);
  if (o.sweep.host && (!o.point || hostPoint))
    PrintTable(rows, "Host side: a file operation refused, or the process stopped there",
               "file ops", kHostColumns, Unit::FileOps);
  if (o.point ? kind == "restore" || kind == "rstop" : o.sweep.panel && o.sweep.restore)
    PrintTable(rows, "Restore: the line cut at an exchange, or Stop there", "exchanges",
               kRestoreColumns, Unit::RestoreExchanges);
  if (o.point ? kind == "spoil" || kind == "spoil-restore" || kind == "declined"
              : o.sweep.panel && (o.sweep.spoil || o.sweep.declined))
    PrintTable(rows, "A settings check that fails, a question declined", "", kOwnColumns,
               Unit::None);
  std::printf("\nstride %u, host stride %u, %zu failure(s), %.1f s\n", o.sweep.stride,
              o.sweep.hostStride, failures, seconds);
  std::error_code e;
  if (ownRoot && !o.sweep.verbose) fs::remove_all(o.stateRoot, e);
  if (o.sweep.verbose && ownRoot) std::printf("state folders kept in %s\n", o.stateRoot.c_str());
  // Setup and worker failures count here too, as their messages are non-empty and they are not
  // notes.
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tavrino::sweep

int main(int argc, char** argv) {
  return tavrino::sweep::Main(argc, argv);
}
