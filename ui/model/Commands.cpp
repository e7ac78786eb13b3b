// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/model/Commands.h"

#include <algorithm>

namespace tavrino::window {
namespace {

// Control alone with the letter; alt and function stay off, so ShortcutText shows "Ctrl+" and the
// letter.
constexpr Shortcut Ctrl(char letter) {
  return Shortcut{true, false, letter, 0};
}

// Info indexes this table by the Command's value, so the rows must stay in the enum's order and
// number kCommandCount; a row out of place hands one command another's text, key and picture.
const CommandInfo kCommands[kCommandCount] = {
    {Command::Open, "Open", "&Open File", Ctrl('O'), "open", false},
    {Command::Program, "Program", "&Program", Ctrl('P'), "program", false},
    {Command::Test, "Test", "&Test", Ctrl('T'), "test", false},
    {Command::Restart, "Restart", "&Restart", Ctrl('R'), "restart", false},
    {Command::RestoreSettings,
     "RestoreSettings",
     "Restore sett&ings\xE2\x80\xA6",
     {},
     nullptr,
     false},
    // The window itself takes Ctrl+S: the item only shows the key, and stays greyed.
    {Command::Stop, "Stop", "&Stop", Ctrl('S'), "stop", false},
    {Command::CheckSettings, "CheckSettings", "&Check settings after writing", {}, nullptr, true},
    {Command::Exit, "Exit", "&Exit", Shortcut{false, true, 0, 4}, nullptr, false},
    {Command::About, "About", "&About", {}, nullptr, false},
    {Command::RunReports, "RunReports", "&Run reports", {}, nullptr, false},
};

}  // namespace

const CommandInfo& Info(Command command) {
  return kCommands[static_cast<int>(command)];
}

// Ctrl('O') gives "Ctrl+O"; Exit's Shortcut{false, true, 0, 4} has no letter, so it takes the
// function branch and gives "Alt+F4".
std::string ShortcutText(Command command) {
  const Shortcut& key = Info(command).shortcut;
  if (key.Empty()) return {};
  std::string text;
  if (key.ctrl) text += "Ctrl+";
  if (key.alt) text += "Alt+";
  if (key.letter != 0)
    text += key.letter;
  else
    text += 'F' + std::to_string(key.function);
  return text;
}

std::string MenuItemText(Command command) {
  const std::string key = ShortcutText(command);
  // With a key: "&Program\tCtrl+P"; without one (About) just "&About".
  return key.empty() ? std::string(Info(command).text) : Info(command).text + ('\t' + key);
}

// Everything from the first tab on is dropped (no tab keeps the whole text), then every '&' is
// removed: "&Stop\tCtrl+S" gives "Stop".
std::string HintOf(const std::string& menuText) {
  std::string hint = menuText.substr(0, menuText.find('\t'));
  hint.erase(std::remove(hint.begin(), hint.end(), '&'), hint.end());
  return hint;
}

std::string Hint(Command command) {
  return HintOf(Info(command).text);
}

const char* MenuTitle(Menu menu) {
  return menu == Menu::Programming ? "&Programming" : "&Help";
}

const std::vector<MenuEntry>& MenuEntries(Menu menu) {
  // The rows with separator set carry Command::Open only to fill the field; the two separators
  // split the six commands from Check settings, and that from Exit.
  static const std::vector<MenuEntry> programming = {
      {false, Command::Open},    {false, Command::Program},         {false, Command::Test},
      {false, Command::Restart}, {false, Command::RestoreSettings}, {false, Command::Stop},
      {true, Command::Open},     {false, Command::CheckSettings},   {true, Command::Open},
      {false, Command::Exit},
  };
  static const std::vector<MenuEntry> help = {
      {false, Command::About},
      {false, Command::RunReports},
  };
  return menu == Menu::Programming ? programming : help;
}

// Any command other than About and RunReports lands in Programming, which must agree with the
// lists in MenuEntries.
Menu MenuOf(Command command) {
  return command == Command::About || command == Command::RunReports ? Menu::Help
                                                                     : Menu::Programming;
}

const std::vector<Command>& Buttons() {
  static const std::vector<Command> buttons = {Command::Open, Command::Program, Command::Test,
                                               Command::Restart, Command::Stop};
  return buttons;
}

// A button is decided by the table's picture alone, so the five commands with a picture must be
// the ones Buttons lists.
bool HasButton(Command command) {
  return Info(command).picture != nullptr;
}

}  // namespace tavrino::window
