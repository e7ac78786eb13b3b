// SPDX-License-Identifier: GPL-2.0-or-later
#include "serial/win32/AdapterLatencyWin32.h"

#include <cctype>
#include <cstdint>

namespace tavrino {
namespace {

// Bounds on the keys looked at, so that a registry of any size cannot hold the open up.
constexpr DWORD kMaxKeys = 1024;
// Timers of 2 ms or less count as already low. Any longer timer gets a note on where to lower it.
constexpr uint32_t kLowEnoughMs = 2;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "\\.\COM3" -> "COM3"
std::string PortName(const std::string& device) {
  std::string port = device;
  for (const char* prefix : {"\\\\.\\", "\\\\?\\"}) {
    // Both prefixes are four characters long, so erasing four strips either one. Upper-casing
    // afterwards lets "\\.\com3" and "COM3" match the driver's "COM3".
    if (port.rfind(prefix, 0) == 0) port.erase(0, 4);
  }
  return Upper(port);
}

// The names of a key's subkeys, at most kMaxKeys of them.
template <typename Visit>
bool EachSubkey(HKEY key, Visit visit) {
  char name[256];
  for (DWORD i = 0; i < kMaxKeys; ++i) {
    // The size is reset on each pass because RegEnumKeyExA overwrites it with the name's length,
    // which excludes the terminator.
    DWORD size = sizeof name;
    const LONG rc = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    // A subkey that cannot be read is skipped, but it still counts toward kMaxKeys.
    if (rc != ERROR_SUCCESS) continue;
    // The visitor returns true to stop the walk, and EachSubkey then reports true.
    if (visit(std::string(name, size))) return true;
  }
  return false;
}

// PortName and LatencyTimer of one instance's Device Parameters.
bool ReadParameters(HKEY instance, std::string& port, DWORD& timer) {
  HKEY params = nullptr;
  if (RegOpenKeyExA(instance, "Device Parameters", 0, KEY_READ, &params) != ERROR_SUCCESS)
    return false;
  char text[64] = {};
  // One byte is held back so the text stays terminated even when the value fills the buffer.
  DWORD size = sizeof text - 1;
  DWORD type = 0;
  bool ok = RegQueryValueExA(params, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(text),
                             &size) == ERROR_SUCCESS &&
            type == REG_SZ;
  if (ok) port = Upper(std::string(text, strnlen(text, sizeof text)));
  // The size is reset because the PortName query replaced it. The short-circuit skips the timer
  // read when PortName failed.
  size = sizeof timer;
  ok = ok &&
       RegQueryValueExA(params, "LatencyTimer", nullptr, &type, reinterpret_cast<BYTE*>(&timer),
                        &size) == ERROR_SUCCESS &&
       type == REG_DWORD;
  RegCloseKey(params);
  return ok;
}

}  // namespace

AdapterLatency ReadAdapterLatency(const std::string& device, HKEY root, const char* enumKey) {
  AdapterLatency note;
  const std::string want = PortName(device);
  HKEY bus = nullptr;
  if (RegOpenKeyExA(root, enumKey, 0, KEY_READ, &bus) != ERROR_SUCCESS) return note;
  DWORD found = 0;
  bool have = false;
  EachSubkey(bus, [&](const std::string& id) {
    HKEY adapter = nullptr;
    if (RegOpenKeyExA(bus, id.c_str(), 0, KEY_READ, &adapter) != ERROR_SUCCESS) return false;
    const bool match = EachSubkey(adapter, [&](const std::string& instanceName) {
      HKEY instance = nullptr;
      if (RegOpenKeyExA(adapter, instanceName.c_str(), 0, KEY_READ, &instance) != ERROR_SUCCESS)
        return false;
      std::string port;
      DWORD timer = 0;
      // A hit needs both values read and the port name equal to the wanted one.
      const bool hit = ReadParameters(instance, port, timer) && port == want;
      RegCloseKey(instance);
      // The walk stops at the first hit, so found holds that instance's timer.
      if (hit) found = timer;
      return hit;
    });
    RegCloseKey(adapter);
    have = match;
    return match;
  });
  RegCloseKey(bus);
  if (!have) return note;
  note.device = want;
  note.timerMs = found;
  // For example, a LatencyTimer of 16 gives StaysHigh, while 2, 1 or 0 gives AlreadyLow.
  if (found <= kLowEnoughMs) {
    note.state = AdapterLatency::State::AlreadyLow;
    return note;
  }
  note.state = AdapterLatency::State::StaysHigh;
  note.reason = "the FTDI driver's setting for " + want + ", which Tavrino only reads";
  note.fix = "set it to 1 in Device Manager > Ports > " + want +
             " > Port Settings > Advanced > Latency Timer (msec)";
  return note;
}

}  // namespace tavrino
