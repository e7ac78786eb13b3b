// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A lock that only one process holds at a time, kept in a lock file: what keeps two runs at
// once off one recovery record. The system lets go of it however the process ends (a crash,
// a kill, a power cut), so a lock can never outlive its run. Each platform has its own
// source beside this header (os/posix/, os/win32/).
#include <cstdint>
#include <filesystem>
#include <utility>

#include "os/HostOs.h"

namespace tavrino::os {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock(FileLock&& other) noexcept { *this = std::move(other); }
  FileLock& operator=(FileLock&& other) noexcept;

  // Takes the lock of path (made as a private file where missing) without waiting. busy:
  // another process, or another FileLock of this one, holds it. A lock file is never
  // followed through a link.
  Failure TryLock(const std::filesystem::path& path, bool& busy);
  bool Held() const { return handle_ != kNone; }
  // Lets go of the lock and removes its file.
  void Release();

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;
  std::filesystem::path path_;
};

}  // namespace tavrino::os
