// SPDX-License-Identifier: GPL-2.0-or-later
// What the window tells when things go wrong, and the trace it leaves: a port that does not
// open says why and is forgotten, every status line also goes to standard output, every
// Program, Test and Restart keeps a run report, and a failed open names the file that stays.
// The model's, so the same in both views.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "FakeView.h"
#include "frontend/Cp1250.h"
#include "frontend/Texts.h"
#include "state/RunReport.h"

namespace tavrino::test {
namespace {

using window::Command;
using window::StatusPanel;

// Each test builds a fresh ModelRig, sets the fake view's answers, the simulated line's devices or
// the panel's faults, and only then calls Invoke or Start. Afterwards it reads what the model left
// behind: the log lines, the echo streams, the view's title and panels, the core's parts and the
// run report files. The helpers adapt that evidence for comparison. Log lines are converted from
// CP1250 to UTF-8, echoed text is split into lines, and expected status lines are padded the way
// the display closes them.
std::vector<std::string> Utf8(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(Cp1250ToUtf8(l));
  return out;
}

// std::getline drops each newline, so a final newline adds no empty entry: "a\nb\n" gives two
// lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Pads between label and status so the line is 59 characters wide. The label and status together
// must be at most 59 characters. For example, "Connecting:" (11) and "ok" (2) get 46 spaces.
std::string Closed(const std::string& label, const std::string& status) {
  return label + std::string(59 - label.size() - status.size(), ' ') + status;
}

// Suffix test against texts::kOk; the length check keeps substr in range for lines shorter than
// the marker.
bool EndsInOk(const std::string& line) {
  return line.size() >= texts::kOk.size() &&
         line.substr(line.size() - texts::kOk.size()) == texts::kOk;
}

// Binary mode keeps the report's bytes exactly as written, so field searches see the real
// newlines.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Trace, ARememberedPortThatFailsSaysWhyAndIsForgotten) {
  ModelRig rig;
  rig.model.Invoke(Command::Restart);
  // With no answer set, the fake dialog chooses COM1, and the model remembers it as PortNumber 1.
  ASSERT_EQ(rig.parts().ports.PortNumber, 1);
  ASSERT_EQ(rig.view.portDialogs.size(), 1u);

  rig.line.SetAvailableDevices({});  // the adapter was unplugged
  // The remembered port is tried without a dialog; its failure closes the status line with
  // "missing" and clears the port, the panel text and the title.
  rig.model.Invoke(Command::Restart);
  EXPECT_EQ(rig.Lines().back(), Closed("Port COM1 (" + rig.core.DeviceOf(1) + "):", "missing"));
  EXPECT_EQ(rig.parts().ports.PortNumber, 0);
  EXPECT_EQ(rig.view.panels[StatusPanel::Port], "");
  EXPECT_EQ(rig.view.title, "Tavrino");

  // The next command asks again; cancelling it adds no line.
  rig.view.portAnswer = [](window::PortDialog&) { return false; };
  // Counted after the failure so that only the cancelled dialog's effect on the log is measured.
  const size_t lines = rig.Lines().size();
  rig.model.Invoke(Command::Restart);
  EXPECT_EQ(rig.view.portDialogs.size(), 2u);
  EXPECT_EQ(rig.Lines().size(), lines);
}

TEST(Trace, AnUnattendedRunWritesEveryStatusLineToStandardOutput) {
  TempDir dir;
  const std::string path = WriteFirmware(dir, "new.17", "1.04.02:1");
  {
    // The port is missing: the run says so instead of ending in silence.
    ModelRig rig;
    std::ostringstream out;
    rig.model.SetEcho(&out);
    rig.line.SetAvailableDevices({});
    // Two arguments, file and port number, make the run unattended; its exit code follows the
    // outcome.
    const window::StartResult r = rig.model.Start({path, "2"});
    EXPECT_EQ(r.exitCode, ExitCode(Outcome::PortNotOpened));
    EXPECT_EQ(
        SplitLines(out.str()),
        (std::vector<std::string>{Closed("File checking:", "ok"),
                                  Closed("Port COM2 (" + rig.core.DeviceOf(2) + "):", "missing"),
                                  "Failed: the serial port could not be opened."}));
  }
  {
    // A whole run: the lines as the display shows them, in UTF-8 ("BŁĄD" included), then
    // the run report's path on standard error and the closing line, as tavrino-cli ends.
    ModelRig rig;
    std::ostringstream out, err;
    rig.model.SetEcho(&out, &err);
    rig.model.SetRunReportDir(dir.path() / "runs");
    // Zero silent frames: the simulated panel never answers, so the run ends in NoConnection.
    rig.panel.FaultSettings().silentAfterFrames = 0;
    const window::StartResult r = rig.model.Start({path, "1"});
    EXPECT_EQ(r.exitCode, ExitCode(Outcome::NoConnection));
    auto shown = SplitLines(out.str());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "Failed: no connection with the panel.");
    // The closing line is echoed but is not a log line, so it is removed before comparing with the
    // log in UTF-8.
    shown.pop_back();
    EXPECT_EQ(shown, Utf8(rig.Lines()));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), Cp1250ToUtf8(Closed("Connecting:", texts::kNoConnection)));
    EXPECT_EQ(err.str(), "tavrino: run report: " + rig.model.LastRunReport().string() + "\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(rig.model.LastRunReport()));
  }
}

TEST(Trace, ProgramTestAndRestartEachKeepARunReport) {
  TempDir dir;
  ModelRig rig;
  rig.model.SetRunReportDir(dir.path() / "runs");
  const std::string file = WriteFirmware(dir, "new.17", "1.04.02:1");
  rig.view.files = {file};
  rig.model.Invoke(Command::Open);
  // Opening a file starts no run, so no report path is set yet.
  EXPECT_TRUE(rig.model.LastRunReport().empty()) << "opening a file is no run";

  rig.model.Invoke(Command::Program);
  const std::filesystem::path program = rig.model.LastRunReport();
  ASSERT_FALSE(program.empty());
  const std::string text = ReadText(program);
  EXPECT_EQ(CheckRunReport(text), "");
  // Each field must appear as a whole line of the report, newline included.
  for (const std::string& field : std::vector<std::string>{
           "command: Program\n", "front end: tavrino\n", "outcome: updated (exit status 0)\n",
           "file: " + file + "\n", "file version: 1.04.02 eng\n", "panel version: 1.04.01 eng\n",
           "port: COM1 (" + rig.core.DeviceOf(1) + ")\n"}) {
    EXPECT_NE(text.find(field), std::string::npos) << field << text;
  }
  for (const auto& line : Utf8(rig.Lines())) {
    // Every status line of the run appears in the report, indented by two spaces.
    EXPECT_NE(text.find("  " + line + "\n"), std::string::npos) << line;
  }

  rig.model.Invoke(Command::Test);
  rig.model.Invoke(Command::Restart);
  EXPECT_NE(ReadText(rig.model.LastRunReport()).find("command: Restart\n"), std::string::npos);
  // Only entries are counted, so the three runs must have left three separate files in the folder.
  size_t reports = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "runs")) {
    (void)entry;
    ++reports;
  }
  EXPECT_EQ(reports, 3u);
}

TEST(Trace, AFailedOpenNamesTheFileThatStaysLoaded) {
  TempDir dir;
  ModelRig rig;
  const std::string good = WriteFirmware(dir, "good.17", "1.04.02:1");
  rig.view.files = {good};
  rig.model.Invoke(Command::Open);
  const std::string version = rig.view.label;
  ASSERT_FALSE(version.empty());

  // A three-byte file fails to open; the previously loaded file, its version label and its panel
  // text stay.
  rig.view.files = {dir.Write("bad.17", {1, 2, 3})};
  rig.model.Invoke(Command::Open);
  EXPECT_EQ(rig.Lines().back(), "Still loaded: good.17");
  EXPECT_EQ(rig.view.label, version);
  EXPECT_EQ(rig.view.panels[StatusPanel::File], " " + good);
  EXPECT_EQ(rig.parts().file.FirmwareFileName, good) << "Program uses the file the window names";
}

TEST(Trace, ATitleFromALabelWithoutAColonHasNoPadding) {
  ModelRig rig;
  // With no colon there is nothing to split off, so the whole label follows the program name in
  // the title.
  rig.log.AddLine("Restarting panel");
  EXPECT_EQ(rig.view.title, "Tavrino - Restarting panel");
}

TEST(Trace, ThePortDialogShowsTheDeviceOfEachPortAndWhyItIsGreyed) {
  ModelRig rig;
  // Only COM2 has a device, and the fake view is told to choose port 2, so the Restart can open
  // its port.
  rig.line.SetAvailableDevices({"COM2"});
  rig.view.port = 2;
  rig.model.Invoke(Command::Restart);
  ASSERT_EQ(rig.view.portDialogs.size(), 1u);
  for (uint16_t n = 1; n <= 4; ++n) {
    const std::string device = rig.core.DeviceOf(n);
    // The chosen, available port shows its device alone, while each other port adds the missing
    // reason after its device.
    EXPECT_EQ(rig.view.portDialogs[0].Port(n).Detail(),
              n == 2 ? device : device + " \xE2\x80\x93 missing");
  }
  EXPECT_TRUE(EndsInOk(rig.Lines().back()));
}

}  // namespace
}  // namespace tavrino::test
