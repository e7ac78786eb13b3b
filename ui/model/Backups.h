// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The settings backups this computer keeps, as the Restore chooser lists them.
#include <string>

#include "ui/model/WindowView.h"

namespace tavrino::window {

// The backups folder as it stands now (made when it is missing, so that the chooser can
// open there even before the first backup) and every backup in it, newest first, each with
// its time, panel and data code, or why it cannot be used. folderProblem gets why there is
// no folder (the chooser then opens in the current one).
BackupChoice ListBackups(std::string& folderProblem);
// One file described as the chooser shows it.
BackupEntry DescribeBackup(const std::string& path);

}  // namespace tavrino::window
