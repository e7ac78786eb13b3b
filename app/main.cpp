// SPDX-License-Identifier: GPL-2.0-or-later
// tavrino: the desktop program on Qt. One thread: every command runs on the window's thread
// and keeps the window alive by pumping its messages while it waits on the serial line.
#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "frontend/Clock.h"
#include "frontend/StatusLog.h"
#include "run/Core.h"
#include "serial/SystemSerial.h"
#include "state/RunReport.h"
#include "ui/model/Texts.h"
#include "ui/model/WindowModel.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/Modals.h"
#include "ui/qt/QtPreferences.h"

int main(int argc, char** argv) {
  // Answered before the window system is asked for anything: they need no display.
  if (argc == 2) {
    const std::string only = argv[1];
    if (only == "--help" || only == "-h") {
      std::cout << tavrino::window::DesktopUsageText();
      return 0;
    }
    if (only == "--version") {
      std::cout << tavrino::window::DesktopVersionText();
      return 0;
    }
  }
  QApplication app(argc, argv);  // takes its own options (-platform, ...) out of argv
  // The arguments as the system gave them: a path is used byte for byte.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);

  tavrino::SteadyClock clock;
  const auto backend = tavrino::MakeSystemSerialBackend();
  tavrino::StatusLog log;
  tavrino::ui::WidgetModals modals;
  tavrino::ui::QtPreferences preferences;
  tavrino::ui::MainWindow view(modals);
  tavrino::window::WindowModel model(view, log, preferences);
  view.SetModel(model);
  tavrino::Core core(*backend, clock, model, log);
  model.Attach(core);
  // Every status line also on standard output, so that `tavrino FILE 1` leaves a trace.
  model.SetEcho(&std::cout, &std::cerr);
  tavrino::os::Failure noReports;
  model.SetRunReportDir(tavrino::RunReportDir(noReports));

  const tavrino::window::StartResult start = model.Start(args);
  if (start.quit) return start.exitCode;
  return QApplication::exec();
}
