// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Texts of the window that more than one place needs, and how the core's texts are shown.
#include <cstdint>
#include <string>

#include "frontend/Outcome.h"

namespace tavrino::window {

// A box's text as a view shows it: decoded from Windows-1250, every CR LF, lone CR or lone
// LF one '\n'.
std::string BoxText(const std::string& cp1250);
// A Windows-1250 text of the core (a label, a status) in UTF-8.
std::string Decoded(const std::string& cp1250);

// What `tavrino --help` and `tavrino --version` print; answered before any window exists.
std::string DesktopUsageText();
// The exit statuses of the desktop program, the same on every system: --help ends with them.
std::string DesktopExitStatusText();
std::string DesktopVersionText();

// The closing box after a command that did not do its work: what happened, and, when the
// log says the panel's work was left unfinished, which menu command finishes it. Empty
// when no box is due (completed, declined, the port dialog cancelled).
// unfinished: the line the log gave about what was left ("Cut short: ..."); empty: none.
std::string FailureText(const char* command, Outcome outcome, bool portStopped,
                        const std::string& lastStatus, const std::string& unfinished);
// The menu path that runs a command again: "Programming > Program".
std::string MenuPath(const char* command);

}  // namespace tavrino::window
