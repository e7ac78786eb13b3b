// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's commands as both desktop views show them: the menus and their items, the
// picture buttons, the texts, hints and keys. A view builds its menus and buttons from
// these tables and hands every click, item and key back to WindowModel::Invoke.
#include <string>
#include <vector>

namespace tavrino::window {

enum class Command {
  Open,
  Program,
  Test,
  Restart,
  RestoreSettings,
  Stop,
  CheckSettings,  // checkable: Program reads the settings back after writing them
  Exit,
  About,
  RunReports,
};
inline constexpr int kCommandCount = 10;

enum class Menu { Programming, Help };

// A key that reaches a command; letter is an upper-case letter, or 0 with function set.
struct Shortcut {
  bool ctrl = false;
  bool alt = false;
  char letter = 0;
  int function = 0;  // F1..F12 as 1..12
  bool Empty() const { return letter == 0 && function == 0; }
};

struct CommandInfo {
  Command command;
  const char* name;     // for tests and logs: "Open", "RestoreSettings"
  const char* text;     // the menu text with its "&" mnemonic: "&Open File"
  Shortcut shortcut;    // shown in the menu's shortcut column; empty: none
  const char* picture;  // the button's picture ("open"); nullptr: no button
  bool checkable;
};

const CommandInfo& Info(Command command);
// "Ctrl+O", "Alt+F4"; empty when the command has no key.
std::string ShortcutText(Command command);
// The menu text and its key, a tab between ("&Stop\tCtrl+S"), as both toolkits put the
// key into the menu's shortcut column; just the text when it has no key.
std::string MenuItemText(Command command);
// The hint of a picture button: its menu text with every "&" taken out ("Open File").
std::string Hint(Command command);
std::string HintOf(const std::string& menuText);

// One entry of a menu: a command, or a separator between two groups.
struct MenuEntry {
  bool separator = false;
  Command command = Command::Open;
};
const char* MenuTitle(Menu menu);  // "&Programming", "&Help"
const std::vector<MenuEntry>& MenuEntries(Menu menu);
Menu MenuOf(Command command);
// The picture buttons, left to right: Open, Program, Test, Restart, Stop.
const std::vector<Command>& Buttons();
bool HasButton(Command command);

}  // namespace tavrino::window
