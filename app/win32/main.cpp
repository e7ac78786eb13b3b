// SPDX-License-Identifier: GPL-2.0-or-later
// tavrino.exe: the desktop program on the Windows API. One thread: every command runs on
// the window's thread and keeps the window alive by pumping its messages while it waits on
// the serial line. A window program has no console of its own: the status lines go to
// standard output when that was given (a file or a pipe), else to the console the program
// was started from, if any.
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "frontend/Clock.h"
#include "frontend/StatusLog.h"
#include "run/Core.h"
#include "serial/SystemSerial.h"
#include "state/RunReport.h"
#include "ui/win32/Dialogs.h"
#include "ui/win32/MainWindow.h"
#include "ui/win32/WinText.h"

namespace {

// Lines of UTF-8 to a handle: a console is written in UTF-16 (whatever its code page), a
// file or a pipe gets the bytes as they are.
class HandleOut : public std::streambuf {
 public:
  explicit HandleOut(HANDLE handle) : handle_(handle) {
    DWORD mode = 0;
    console_ = GetConsoleMode(handle, &mode) != 0;
  }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      buffer_.push_back(static_cast<char>(c));
      if (c == '\n') sync();
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
    return n;
  }
  int sync() override {
    if (buffer_.empty()) return 0;
    DWORD written = 0;
    if (console_) {
      std::string text;
      // A console line ends in CR LF.
      for (char c : buffer_) {
        if (c == '\n') text += '\r';
        text += c;
      }
      const std::wstring wide = tavrino::ui::win::Utf8ToWide(text);
      WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
      WriteFile(handle_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &written, nullptr);
    }
    buffer_.clear();
    return 0;
  }

 private:
  HANDLE handle_;
  bool console_ = false;
  std::string buffer_;
};

bool Usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Standard output and error as given, or the starting console's; null where there is none.
struct Outputs {
  HANDLE out = nullptr;
  HANDLE err = nullptr;
};
Outputs FindOutputs() {
  Outputs o{GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
  if (Usable(o.out) && Usable(o.err)) return o;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
      if (!Usable(o.out)) o.out = console;
      if (!Usable(o.err)) o.err = console;
    }
  }
  if (!Usable(o.out)) o.out = nullptr;
  if (!Usable(o.err)) o.err = nullptr;
  return o;
}

// The arguments as Windows gives them (UTF-16), in the form the core opens files.
std::vector<std::string> Arguments(bool& unusable) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) {
    std::string arg = tavrino::ui::win::WideToPath(wide[i]);
    // A name the code page cannot hold and that has no short name: kept as UTF-8, so that
    // loading it fails with the file's own message instead of opening another file.
    if (arg.empty() && wide[i][0] != L'\0') {
      arg = tavrino::ui::win::WideToUtf8(wide[i]);
      unusable = true;
    }
    args.push_back(arg);
  }
  LocalFree(wide);
  return args;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  bool unusable = false;
  const std::vector<std::string> args = Arguments(unusable);
  const Outputs outputs = FindOutputs();
  HandleOut outBuffer(outputs.out);
  HandleOut errBuffer(outputs.err);
  std::ostream out(outputs.out != nullptr ? &outBuffer : nullptr);
  std::ostream err(outputs.err != nullptr ? &errBuffer : nullptr);

  // Answered before any window: they need none. Started from a shortcut (no console), the
  // text comes in a box.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "--version")) {
    const std::string text =
        args[0] == "--version" ? tavrino::ui::win::VersionText() : tavrino::ui::win::UsageText();
    if (outputs.out != nullptr) {
      out << text << std::flush;
    } else {
      MessageBoxW(nullptr, tavrino::ui::win::Utf8ToWide(text).c_str(), L"Tavrino",
                  MB_OK | MB_ICONINFORMATION);
    }
    return 0;
  }

  tavrino::SteadyClock clock;
  const auto backend = tavrino::MakeSystemSerialBackend();
  tavrino::StatusLog log;
  tavrino::ui::win::MainWindow window(log);
  if (!window.Create()) {
    if (outputs.err != nullptr) err << "tavrino: the window could not be created" << std::endl;
    return 8;
  }
  tavrino::Core core(*backend, clock, window, log);
  window.Attach(core);
  window.SetEcho(outputs.out != nullptr ? &out : nullptr, outputs.err != nullptr ? &err : nullptr);
  tavrino::os::Failure noReports;
  window.SetRunReportDir(tavrino::RunReportDir(noReports));
  if (unusable && outputs.err != nullptr)
    err << "tavrino: a file name has characters this computer's code page lacks and no short "
           "name; rename it"
        << std::endl;

  const tavrino::ui::win::StartResult start = window.Start(args);
  if (start.quit) return start.exitCode;
  MSG msg;
  // Ends with the window: closing it posts the quit message.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (window.PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
