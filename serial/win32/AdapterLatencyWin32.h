// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The latency timer a USB adapter's driver keeps for a COM port, read (never written) from
// the registry where the driver keeps one. The FTDI driver keeps it per adapter under
// HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\<id>\<instance>\Device Parameters, beside the
// port's name (PortName = COM3, LatencyTimer = 16). Changing it is the person's to do, in
// the port's advanced settings; the tool says where when it is above 2 ms.
#include <windows.h>

#include <string>

#include "serial/SerialBackend.h"

namespace tavrino {

// The FTDI driver's key; tests point the lookup at a key of their own.
inline constexpr const char* kFtdiEnumKey = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";

// What the driver keeps for the port that device opens ("\\.\COM3" or "COM3"); state None
// when no adapter's driver names that port.
AdapterLatency ReadAdapterLatency(const std::string& device, HKEY root = HKEY_LOCAL_MACHINE,
                                  const char* enumKey = kFtdiEnumKey);

}  // namespace tavrino
