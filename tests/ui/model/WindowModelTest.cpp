// SPDX-License-Identifier: GPL-2.0-or-later
// The window model, without a toolkit: which commands are enabled in each state, the texts,
// the boxes and choosers it asks for, and whole commands against the simulated panel.
#include <gtest/gtest.h>

#include <algorithm>

#include "FakeView.h"
#include "frontend/Texts.h"
#include "state/RecordStore.h"
#include "ui/model/Commands.h"
#include "ui/model/Contrast.h"
#include "ui/model/Texts.h"

namespace tavrino::test {
namespace {

using window::BoxKind;
using window::Command;
using window::Menu;
using window::StatusPanel;
using window::WindowState;

// Exercises the window model with a fake view, a simulated line and a panel, all with no toolkit.
// Each test either calls a model function directly or drives commands through a ModelRig. The fake
// view records every box, chooser, dialog, title and panel text it is asked for, and answers from
// queued values or callbacks set beforehand. The onPump and whileBox hooks run code while a
// command or box is in progress, which is how the busy state and Stop are reached. Later tests in
// a rig build on the state left by earlier commands, such as a remembered port or a loaded file.
bool Has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}
bool EndsInOk(const std::string& line) {
  return line.size() >= texts::kOk.size() &&
         line.substr(line.size() - texts::kOk.size()) == texts::kOk;
}
// Returns the first line that starts with label (rfind at position 0 is a prefix test), or an
// empty string when none does.
std::string LineOf(const std::vector<std::string>& lines, const std::string& label) {
  for (const auto& l : lines) {
    if (l.rfind(label, 0) == 0) return l;
  }
  return {};
}

// ----- texts

TEST(WindowTexts, MenuItemsKeysAndHints) {
  // One row per command: its menu text, its button hint and its menu.
  const struct {
    Command command;
    const char* item;  // as the menu shows it, the key after a tab
    const char* hint;  // empty: no button
    Menu menu;
  } rows[] = {
      {Command::Open, "&Open File\tCtrl+O", "Open File", Menu::Programming},
      {Command::Program, "&Program\tCtrl+P", "Program", Menu::Programming},
      {Command::Test, "&Test\tCtrl+T", "Test", Menu::Programming},
      {Command::Restart, "&Restart\tCtrl+R", "Restart", Menu::Programming},
      {Command::RestoreSettings, "Restore sett&ings\xE2\x80\xA6", "", Menu::Programming},
      {Command::Stop, "&Stop\tCtrl+S", "Stop", Menu::Programming},
      {Command::CheckSettings, "&Check settings after writing", "", Menu::Programming},
      {Command::Exit, "&Exit\tAlt+F4", "", Menu::Programming},
      {Command::About, "&About", "", Menu::Help},
      {Command::RunReports, "&Run reports", "", Menu::Help},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(window::MenuItemText(r.command), r.item);
    // A command has a button exactly when its row gives a non-empty hint.
    EXPECT_EQ(window::HasButton(r.command), *r.hint != 0) << r.item;
    if (*r.hint != 0) {
      EXPECT_EQ(window::Hint(r.command), r.hint);
    }
    EXPECT_EQ(window::MenuOf(r.command), r.menu) << r.item;
    const auto& entries = window::MenuEntries(r.menu);
    // Separators are skipped, and each command must appear in its own menu exactly once.
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [&](const auto& e) { return !e.separator && e.command == r.command; }),
              1)
        << r.item << " is in its menu once";
  }
  // HintOf drops the ampersands and everything from the tab on; here "&&Odd&\tCtrl+Q" becomes
  // "Odd".
  EXPECT_EQ(window::HintOf("&&Odd&\tCtrl+Q"), "Odd");
  // The toolbar order is fixed, and it contains only the commands whose rows have a hint.
  EXPECT_EQ(window::Buttons(), (std::vector<Command>{Command::Open, Command::Program, Command::Test,
                                                     Command::Restart, Command::Stop}));
}

// ----- states

// What a person can reach in each state, and what the view was told.
struct Reach {
  // One flag for each thing a person can reach. menus is true only when both menus are enabled.
  bool menus, open, program, test, restart, stopButton, stopItem, exit;
  bool operator==(const Reach&) const = default;
};
// Prints the flags as eight 0/1 digits in field order, so a failing comparison shows which ones
// differ.
std::ostream& operator<<(std::ostream& os, const Reach& r) {
  return os << r.menus << r.open << r.program << r.test << r.restart << r.stopButton << r.stopItem
            << r.exit;
}
Reach ModelReach(const window::WindowModel& m) {
  return {m.MenuEnabled(Menu::Programming) && m.MenuEnabled(Menu::Help),
          m.ButtonEnabled(Command::Open),
          m.ButtonEnabled(Command::Program),
          m.ButtonEnabled(Command::Test),
          m.ButtonEnabled(Command::Restart),
          m.ButtonEnabled(Command::Stop),
          m.MenuItemEnabled(Command::Stop),
          m.MenuItemEnabled(Command::Exit)};
}
// The same eight flags, but read from what the model told the view, so the two can be compared.
Reach ViewReach(FakeView& v) {
  return {v.menus[Menu::Programming] && v.menus[Menu::Help],
          v.buttons[Command::Open],
          v.buttons[Command::Program],
          v.buttons[Command::Test],
          v.buttons[Command::Restart],
          v.buttons[Command::Stop],
          v.items[Command::Stop],
          v.items[Command::Exit]};
}

TEST(WindowStates, WhatIsEnabledInEachState) {
  ModelRig rig;
  std::map<WindowState, Reach> seen;
  // Records the reach for whatever state the model is in, a later look in the same state replacing
  // an earlier one, and checks on each look that the view agrees.
  auto look = [&] {
    seen[rig.model.State()] = ModelReach(rig.model);
    EXPECT_EQ(ViewReach(rig.view), ModelReach(rig.model)) << "the view shows the model's state";
  };
  look();  // as built
  // onPump is called while a command runs, so looks taken during the Restart see the Busy state.
  rig.view.onPump = look;
  rig.model.Invoke(Command::Restart);  // busy while it runs
  look();                              // idle after
  rig.view.onPump = nullptr;
  // whileBox runs while the About box of an argument-less start is shown, which captures the
  // AboutAtStart state.
  rig.view.whileBox = [&](const window::Box&) { look(); };
  rig.model.Start({});  // the About box of a start without a file

  // Map equality also requires that exactly these four states were seen. In Created, the Stop
  // button is enabled but its menu item is not. While busy, only the Stop button remains, and
  // during the About box nothing can be reached.
  const std::map<WindowState, Reach> expected = {
      {WindowState::Created, {true, true, true, true, true, true, false, true}},
      {WindowState::Idle, {true, true, true, true, true, false, false, true}},
      {WindowState::Busy, {false, false, false, false, false, true, false, false}},
      {WindowState::AboutAtStart, {false, false, false, false, false, false, false, false}},
  };
  EXPECT_EQ(seen, expected);
}

// A command ignores a click, item or key while another runs, and the window stays open.
TEST(WindowStates, BusyTurnsCommandsAndClosingAway) {
  ModelRig rig;
  rig.view.port = 2;
  bool closable = true;
  // During the Restart, each of these invokes must be ignored, and a close request must be
  // refused.
  rig.view.onPump = [&] {
    closable = rig.model.CloseRequested();
    rig.model.Invoke(Command::Program);
    rig.model.Invoke(Command::Open);
    rig.model.Invoke(Command::Exit);
  };
  rig.model.Invoke(Command::Restart);
  EXPECT_FALSE(closable);
  EXPECT_EQ(rig.view.closes, 0);
  // No file chooser was opened, so neither Open nor Program ran inside the Restart. closes stays
  // 0, so Exit was ignored as well.
  EXPECT_TRUE(rig.view.fileChoices.empty()) << "no Open or Program inside the Restart";
  // The only line is the Restart's own.
  ASSERT_EQ(rig.Lines().size(), 1u);
  EXPECT_TRUE(EndsInOk(rig.Lines()[0])) << rig.Lines()[0];
  EXPECT_EQ(rig.view.panels[StatusPanel::Port], " COM2");
  EXPECT_TRUE(rig.model.CloseRequested());
  rig.model.Invoke(Command::Exit);
  EXPECT_EQ(rig.view.closes, 1);
}

// ----- Stop

TEST(WindowStop, CtrlSWhileIdleDoesNothing) {
  ModelRig rig;
  rig.model.Invoke(Command::Restart);
  // Stop while idle neither asks a question nor marks the host stopped.
  rig.model.Invoke(Command::Stop);
  EXPECT_TRUE(rig.view.boxes.empty());
  EXPECT_FALSE(rig.parts().host.Stopped());
}

TEST(WindowStop, AnsweredNoTheCommandGoesOnYesItStopsAndThePortIsForgotten) {
  ModelRig rig;
  rig.view.port = 3;
  rig.model.Invoke(Command::Restart);
  // The second Restart reuses port 3 without a dialog.
  rig.model.Invoke(Command::Restart);
  EXPECT_EQ(rig.view.portDialogs.size(), 1u) << "a chosen port is kept";

  bool pressed = false;
  // The pressed flag makes Stop fire once per run, on the first pump only.
  rig.view.onPump = [&] {
    if (!pressed) rig.model.Invoke(Command::Stop);
    pressed = true;
  };
  // The answers are queued for the Abort question: false means No, so the Restart goes on and ends
  // ok.
  rig.view.answers = {false};
  rig.model.Invoke(Command::Restart);
  ASSERT_EQ(rig.view.boxes.size(), 1u);
  EXPECT_EQ(rig.view.boxes[0].kind, BoxKind::Question);
  EXPECT_EQ(rig.view.boxes[0].text, "Abort ?");
  EXPECT_FALSE(rig.parts().host.Stopped());
  EXPECT_TRUE(EndsInOk(rig.Lines().back()));

  // The flag is reset so the next Restart gets its own Stop press; this time the answer is Yes.
  pressed = false;
  rig.view.answers = {true};
  rig.model.Invoke(Command::Restart);
  EXPECT_TRUE(rig.parts().host.Stopped());
  EXPECT_EQ(rig.Lines().back(), texts::kStoppedByUser);
  EXPECT_EQ(rig.view.panels[StatusPanel::Port], "") << "a stop forgets the port";
  // One question box per run and no closing box after the stop, so there are two boxes in all.
  EXPECT_EQ(rig.view.boxes.size(), 2u) << "a stop that left nothing undone needs no box";
  // The hook is removed so the next Restart runs without a Stop and asks for the port afresh.
  rig.view.onPump = nullptr;
  rig.model.Invoke(Command::Restart);
  EXPECT_EQ(rig.view.portDialogs.size(), 2u) << "the next command asks for the port again";
  EXPECT_FALSE(rig.parts().host.Stopped());
}

// ----- whole commands

TEST(WindowCommands, ProgramShowsItsStepsAndEndsWithTheSuccessBox) {
  ModelRig rig;
  TempDir dir;
  const std::string file = WriteFirmware(dir, "new.17", "1.04.02:1");
  rig.view.files = {file};
  rig.model.Invoke(Command::Open);
  // Open asked for exactly one file, with this title and pattern, and the fake view returned the
  // queued file.
  ASSERT_EQ(rig.view.fileChoices.size(), 1u);
  EXPECT_EQ(rig.view.fileChoices[0].title, "Choose QZ-17 program");
  EXPECT_EQ(rig.view.fileChoices[0].pattern, "*.17");
  EXPECT_EQ(rig.view.panels[StatusPanel::File], " " + file);
  EXPECT_EQ(rig.view.label, "1.04.02 eng");

  rig.model.Invoke(Command::Program);
  const auto lines = rig.Lines();
  for (const char* step : {"Connecting:", "FLASH erasing:", "FLASH programing:", "Verification:"}) {
    EXPECT_TRUE(EndsInOk(LineOf(lines, step))) << step;
  }
  ASSERT_FALSE(rig.view.boxes.empty());
  EXPECT_EQ(rig.view.boxes.back().kind, BoxKind::Information);
  EXPECT_EQ(rig.view.boxes.back().text, "Updating ok.");
  // titles keeps every title set during the run, so the step title can be checked after the run
  // has gone idle.
  EXPECT_TRUE(Has(rig.view.titles, "Tavrino - FLASH erasing"));
  EXPECT_EQ(rig.view.title, "Tavrino") << "idle, the title is the program's name";
  EXPECT_FALSE(rig.view.waitBox);
  EXPECT_EQ(rig.view.panels[StatusPanel::Port], " COM1");
  // While it connects, the status bar says which attempt it is on.
  EXPECT_TRUE(std::any_of(rig.view.portPanelTexts.begin(), rig.view.portPanelTexts.end(),
                          [](const std::string& t) { return Contains(t, ", attempt 1"); }));
}

// The panel never answers: every speed the link tries shows as one more attempt, and the
// run ends with a box that says what happened.
TEST(WindowCommands, ANoConnectionRunCountsItsAttemptsAndEndsWithAFailureBox) {
  ModelRig rig;
  TempDir dir;
  // Zero silent frames: the panel never answers, so every connection attempt fails.
  rig.panel.FaultSettings().silentAfterFrames = 0;
  rig.view.files = {WriteFirmware(dir, "new.17", "1.04.02:1")};
  rig.model.Invoke(Command::Program);
  int attempts = 0;
  for (const std::string& t : rig.view.portPanelTexts) {
    // The count is read from the digits after ", attempt " (10 characters), and the highest number
    // seen is kept.
    const size_t at = t.find(", attempt ");
    if (at != std::string::npos) attempts = std::max(attempts, std::stoi(t.substr(at + 10)));
  }
  // More than five attempts means the link went through several tries before giving up.
  EXPECT_GT(attempts, 5);
  EXPECT_EQ(rig.view.panels[StatusPanel::Port].find("attempt"), std::string::npos)
      << "idle, the panel shows the port alone";
  ASSERT_FALSE(rig.view.boxes.empty());
  const window::Box& box = rig.view.boxes.back();
  EXPECT_EQ(box.kind, BoxKind::Failure);
  EXPECT_TRUE(Contains(box.text, "Program did not complete.")) << box.text;
  EXPECT_TRUE(Contains(box.text, "The panel did not answer.")) << box.text;
}

// The line goes dead in the middle of writing the program: the box names the menu command
// that finishes the work, and the next run explains the panel's version it cannot show.
TEST(WindowCommands, AProgramCutShortNamesTheCommandThatFinishesIt) {
  ModelRig rig;
  TempDir dir;
  rig.view.files = {WriteFirmware(dir, "new.17", "1.04.02:1")};
  // The simulated line dies after 400 frames, which is partway through writing the program.
  rig.panel.FaultSettings().dieAfterFrames = 400;
  rig.model.Invoke(Command::Program);
  ASSERT_FALSE(rig.view.boxes.empty());
  const window::Box& box = rig.view.boxes.back();
  EXPECT_EQ(box.kind, BoxKind::Failure);
  EXPECT_TRUE(Contains(box.text, "Cut short: the panel's program")) << box.text;
  EXPECT_TRUE(Contains(box.text, "Programming > Program finishes the work.")) << box.text;
  // The cable plugged back.
  rig.panel.PowerCycle(uint64_t{rig.clock.NowMs()} * 1000);

  rig.view.onPump = nullptr;
  rig.view.boxes.clear();
  rig.model.Invoke(Command::Program);
  const auto lines = rig.Lines();
  const auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("Program in panel:", 0) == 0 && l.size() >= 3 &&
           l.compare(l.size() - 3, 3, "???") == 0;
  });
  ASSERT_NE(at, lines.end());
  ASSERT_NE(at + 1, lines.end());
  EXPECT_EQ(*(at + 1), "??? : no version, the update cut short left it erased");
  EXPECT_TRUE(Has(rig.view.BoxTexts(), "Updating ok."));
}

// The first backup of the session is made by a Program run; Restore opens where it is and
// describes it, and its log starts fresh.
TEST(WindowCommands, RestoreListsTheBackupsOfTheSessionAndStartsAFreshLog) {
  ModelRig rig;
  // Settings of an older format: the update converts them, and keeps the panel's own.
  rig.panel.SynthesizeProgram("1.03.01", 1);
  rig.panel.FillSettings(103);
  TempDir dir;
  rig.view.files = {WriteFirmware(dir, "new.17", "1.04.02:1")};
  rig.model.Invoke(Command::Program);
  ASSERT_TRUE(Has(rig.view.BoxTexts(), "Updating ok."));
  // A copy of the settings after the update is taken before they are wiped to 0xFF. Restore must
  // bring back exactly this copy.
  const std::vector<uint8_t> memory1 = rig.panel.Memory1();
  std::fill(rig.panel.Memory1().begin(), rig.panel.Memory1().end(), 0xFF);

  rig.view.boxes.clear();
  rig.model.Invoke(Command::RestoreSettings);
  ASSERT_EQ(rig.view.backupChoices.size(), 1u);
  const window::BackupChoice choice = rig.view.backupChoices[0];
  os::Failure failure;
  // The chooser opens in the record store's backups folder, and the Program run has left one
  // backup there.
  EXPECT_EQ(choice.folder, state::RecordStore().Dir(state::Folder::Backups, failure).string());
  ASSERT_EQ(choice.entries.size(), 1u);
  const window::BackupEntry entry = choice.entries[0];
  EXPECT_TRUE(entry.problem.empty()) << entry.problem;
  EXPECT_FALSE(entry.time.empty());
  EXPECT_TRUE(Contains(entry.panel, "1.03.01")) << entry.panel;
  EXPECT_EQ(entry.dataCode, "103");

  EXPECT_TRUE(rig.panel.Memory1() == memory1);
  const auto lines = rig.Lines();
  // The Program's step lines are absent, so Restore cleared the log before its own lines.
  EXPECT_TRUE(LineOf(lines, "FLASH erasing:").empty()) << "the Program's lines are gone";
  EXPECT_TRUE(EndsInOk(lines.back())) << lines.back();
  EXPECT_EQ(rig.view.BoxTexts().back(), "Settings restored.");
  // No firmware file is shown after a restore.
  EXPECT_EQ(rig.view.panels[StatusPanel::File], "");

  // Other file: the dialog opens in the backups folder too; Cancel there starts nothing.
  rig.view.backupAnswer = window::BackupAnswer::OtherFile;
  // The log history size is taken before the command, so any new line would show as growth.
  const size_t before = rig.log.History().size();
  rig.model.Invoke(Command::RestoreSettings);
  ASSERT_EQ(rig.view.fileChoices.size(), 2u);
  // The newest file chooser opens in the same backups folder, with the record pattern.
  EXPECT_EQ(rig.view.fileChoices.back().folder, choice.folder);
  EXPECT_EQ(rig.view.fileChoices.back().pattern, "*.tavrec");
  EXPECT_EQ(rig.log.History().size(), before);
}

TEST(WindowCommands, RunReportsOpensTheFolderOrGivesItsPathToCopy) {
  ModelRig rig;
  TempDir dir;
  rig.model.SetRunReportDir(dir.path() / "runs");
  // With the folder opening, the model creates the folder, asks the view to open it and shows no
  // box.
  rig.model.Invoke(Command::RunReports);
  ASSERT_EQ(rig.view.foldersOpened.size(), 1u);
  EXPECT_EQ(rig.view.foldersOpened[0], (dir.path() / "runs").string());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "runs"));
  EXPECT_TRUE(rig.view.boxes.empty());

  // When no folder can be opened, a box gives the path as copyable text instead.
  rig.view.folderOpens = false;
  rig.model.Invoke(Command::RunReports);
  ASSERT_EQ(rig.view.boxes.size(), 1u);
  EXPECT_TRUE(Contains(rig.view.boxes[0].text, "No file manager could be started"));
  EXPECT_EQ(rig.view.boxes[0].copyable, (dir.path() / "runs").string());
}

TEST(WindowCommands, CheckSettingsIsRememberedAndReachesTheCore) {
  ModelRig rig;
  // The setting starts off: the first invoke turns it on and the second turns it off. Each time,
  // the preference, the menu check and the core's parts all follow.
  for (const bool on : {true, false}) {
    rig.model.Invoke(Command::CheckSettings);
    EXPECT_EQ(rig.preferences.on, on);
    EXPECT_EQ(rig.view.checked[Command::CheckSettings], on);
    EXPECT_EQ(rig.parts().checkSettings, on);
  }
  rig.preferences.on = true;
  ModelRig next;
  next.preferences.on = true;
  // A model built over preferences that are already on starts with the setting on and its menu
  // item checked.
  window::WindowModel again(next.view, next.log, next.preferences);
  EXPECT_TRUE(again.CheckSettingsAfterWriting()) << "the next session starts as it was left";
  EXPECT_TRUE(next.view.checked[Command::CheckSettings]);
}

// ----- the start

TEST(WindowStart, EachCommandLine) {
  TempDir dir;
  const std::string file = WriteFirmware(dir, "new.17", "1.04.02:1");
  {
    SCOPED_TRACE("one argument: the file loads without the dialog");
    ModelRig rig;
    const auto result = rig.model.Start({file});
    EXPECT_FALSE(result.quit);
    EXPECT_TRUE(rig.view.shown);
    EXPECT_TRUE(rig.view.fileChoices.empty());
    EXPECT_EQ(rig.view.panels[StatusPanel::File], " " + file);
    EXPECT_EQ(rig.model.State(), WindowState::Idle);
  }
  {
    SCOPED_TRACE("file and port: unattended, then quit with the run's status");
    ModelRig rig;
    rig.preferences.on = true;
    // A model and core are built after the preference is set, so this model reads the setting at
    // construction. Attach connects it to the core.
    window::WindowModel model(rig.view, rig.log, rig.preferences);
    Core core(rig.line, rig.clock, model, rig.log);
    model.Attach(core);
    std::ostringstream out;
    model.SetEcho(&out);
    const auto result = model.Start({file, "3"});
    EXPECT_TRUE(result.quit);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(rig.view.boxes.empty()) << "no questions and no closing box";
    // Even the unattended run uses the setting taken from the window's preferences.
    EXPECT_TRUE(CoreSeam::Parts(core).checkSettings) << "the window's setting is taken";
    EXPECT_TRUE(Contains(out.str(), "Done")) << out.str();
  }
  {
    SCOPED_TRACE("file and a port that is not 1..4: the window as built");
    ModelRig rig;
    // " 3" has a leading space, so it is not taken as a port. The model stays as built and loads
    // no file.
    const auto result = rig.model.Start({file, " 3"});
    EXPECT_FALSE(result.quit);
    EXPECT_EQ(rig.model.State(), WindowState::Created);
    EXPECT_TRUE(rig.view.boxes.empty());
    EXPECT_EQ(rig.view.panels[StatusPanel::File], "");
  }
  // Zero or three arguments both show the About box, after which the model is idle.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "b", "c"}}) {
    SCOPED_TRACE("no arguments or three: the About box");
    ModelRig rig;
    rig.model.Start(args);
    ASSERT_EQ(rig.view.boxes.size(), 1u);
    EXPECT_EQ(rig.view.boxes[0].kind, BoxKind::Information);
    EXPECT_TRUE(Contains(rig.view.boxes[0].text, "\nFLASH updating software for QZ-17"));
    EXPECT_EQ(rig.model.State(), WindowState::Idle);
  }
}

TEST(WindowStart, HelpSaysWhatTheUnattendedRunTakesFromTheWindow) {
  const std::string help = window::DesktopUsageText();
  EXPECT_TRUE(Contains(help, "tavrino FILE PORT takes one thing from the window's settings"));
  EXPECT_TRUE(Contains(help, "\"Check settings after"));
}

// ----- the port dialog

TEST(PortDialogModel, OnlyAnOpeningPortIsCheckedAndOkWaitsForOne) {
  std::array<window::PortEntry, 4> ports;
  for (uint16_t n = 1; n <= 4; ++n) {
    // Only COM2 is enabled; each other port is greyed with the reason "missing".
    ports[n - 1] = {"COM&" + std::to_string(n), "/dev/ttyS" + std::to_string(n - 1),
                    n == 2 ? "" : "missing", n == 2};
  }
  int taken = 0;
  // The offer is port 3 with a device path and a short name. The callback counts its calls and
  // returns an enabled entry for the offered device.
  window::PortDialog dialog(
      ports, true, {3, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "FT232R"},
      [&](uint16_t, const std::string& device) {
        ++taken;
        return window::PortEntry{"", device, "", true};
      });
  // OK is disabled, and is not the default button, until a port is checked.
  EXPECT_FALSE(dialog.OkEnabled());
  EXPECT_FALSE(dialog.OkIsDefault()) << "Enter means Cancel until a port is chosen";
  // Checking a greyed port is ignored, so Checked still returns 0.
  dialog.Check(1);
  EXPECT_EQ(dialog.Checked(), 0) << "a greyed port cannot be chosen";
  EXPECT_EQ(dialog.Port(1).Detail(), "/dev/ttyS0 \xE2\x80\x93 missing");
  dialog.Check(2);
  EXPECT_EQ(dialog.Checked(), 2);
  EXPECT_TRUE(dialog.OkEnabled());
  EXPECT_EQ(dialog.OfferText(), "Use FT232R as COM3");
  EXPECT_TRUE(Contains(dialog.OfferHint(), "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"))
      << "the device named whole";
  // Taking the offer calls the callback once, returns port 3 and checks it. The label stays COM&3
  // even though the callback gave an empty label.
  EXPECT_EQ(dialog.TakeOffered(), 3);
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(dialog.Checked(), 3) << "a port the offer opened is chosen";
  EXPECT_EQ(dialog.Port(3).label, "COM&3");
  EXPECT_FALSE(dialog.Offered());
  EXPECT_EQ(dialog.TakeOffered(), 0) << "an offer is taken once";
}

TEST(PortDialogModel, TheWindowListsEachPortsDeviceAndWhyItIsGreyed) {
  ModelRig rig;
  rig.view.portAnswer = [](window::PortDialog&) { return false; };
  rig.model.Invoke(Command::Restart);
  ASSERT_EQ(rig.view.portDialogs.size(), 1u);
  const window::PortDialog& dialog = rig.view.portDialogs[0];
  for (uint16_t n = 1; n <= 4; ++n) {
    const window::PortEntry& entry = dialog.Port(n);
    EXPECT_EQ(entry.label, "COM&" + std::to_string(n));
    EXPECT_EQ(entry.device, rig.core.DeviceOf(n));
    // A port is enabled exactly when it has no reason to be greyed.
    EXPECT_EQ(entry.enabled, entry.reason.empty()) << entry.Detail();
  }
  EXPECT_TRUE(dialog.FastSpeeds()) << "Fast RS is on each time the dialog opens";
  EXPECT_TRUE(rig.Lines().empty()) << "a cancelled dialog writes nothing";
  EXPECT_TRUE(rig.view.boxes.empty()) << "nor ends in a box";
}

// ----- texts of the closing box

TEST(FailureBox, SaysWhatHappenedAndWhatFinishesTheWork) {
  const struct {
    const char* command;
    Outcome outcome;
    const char* unfinished;
    const char* expect;  // a part of the text; nullptr: no box
  } rows[] = {
      {"Program", Outcome::Updated, "", nullptr},
      {"Program", Outcome::Declined, "", nullptr},
      {"Test", Outcome::Stopped, "", nullptr},
      {"Test", Outcome::VerificationFailed, "", "The panel's program differs from the file."},
      {"Restart", Outcome::NoConnection, "", "Restart did not complete."},
      {"Program", Outcome::Stopped, "Cut short: the panel's program is incomplete.",
       "Programming > Program finishes the work."},
      {"Restore", Outcome::NoConnection, "Cut short: the panel's settings are incomplete.",
       "Programming > Restore settings\xE2\x80\xA6 finishes the work."},
      {"Program", Outcome::RecordNotWritten, "", "the panel was not changed further"},
  };
  for (const auto& r : rows) {
    // The arguments are the command, the outcome, a flag (false here), an empty string and the
    // unfinished text. An empty result means no box.
    const std::string text = window::FailureText(r.command, r.outcome, false, "", r.unfinished);
    if (r.expect == nullptr) {
      EXPECT_EQ(text, "") << r.command << ' ' << OutcomeName(r.outcome);
    } else {
      EXPECT_TRUE(Contains(text, r.expect)) << text;
    }
  }
  // With the flag true, a PortNotOpened failure says the port stopped working.
  EXPECT_TRUE(Contains(window::FailureText("Program", Outcome::PortNotOpened, true, "", ""),
                       "stopped working"));
}

// ----- colours

TEST(GreyedText, IsMadeReadableOnItsBackground) {
  // The extremes: black on white gives 21, and grey 119 on white gives about 4.48.
  EXPECT_NEAR(window::ContrastRatio({0, 0, 0}, {255, 255, 255}), 21.0, 0.01);
  EXPECT_NEAR(window::ContrastRatio({119, 119, 119}, {255, 255, 255}), 4.48, 0.01);
  const struct {
    window::Rgb greyed, text, background;
  } palettes[] = {
      {{190, 190, 190}, {0, 0, 0}, {239, 239, 239}},        // Fusion, light
      {{120, 120, 120}, {0, 0, 0}, {240, 240, 240}},        // Windows
      {{100, 100, 100}, {255, 255, 255}, {50, 50, 50}},     // a dark theme
  };
  for (const auto& p : palettes) {
    // The greyed colour is moved until it reaches kReadableContrast against the background. It
    // must still stay below the contrast of ordinary text, so it remains distinguishable.
    const window::Rgb shown = window::ReadableGreyed(p.greyed, p.text, p.background);
    EXPECT_GE(window::ContrastRatio(shown, p.background), window::kReadableContrast);
    EXPECT_LT(window::ContrastRatio(shown, p.background),
              window::ContrastRatio(p.text, p.background))
        << "still greyed, not the ordinary text";
  }
}

}  // namespace
}  // namespace tavrino::test
