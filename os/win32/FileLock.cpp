// SPDX-License-Identifier: GPL-2.0-or-later
#include "os/FileLock.h"

#include <windows.h>

namespace tavrino::os {

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = kNone;
    other.path_.clear();
  }
  return *this;
}

Failure FileLock::TryLock(const std::filesystem::path& path, bool& busy) {
  busy = false;
  Release();
  // Deleted when the last handle closes, so a lock file never outlives its holders.
  HANDLE h = CreateFileW(
      path.c_str(), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // A lock file its last holder is deleting cannot be opened for a moment.
    if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION) {
      busy = true;
      return {};
    }
    return "cannot open " + path.string() + ": error " + std::to_string(err);
  }
  OVERLAPPED whole{};
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole) == 0) {
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) {
      busy = true;
      return {};
    }
    return "cannot lock " + path.string() + ": error " + std::to_string(err);
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  path_ = path;
  return {};
}

void FileLock::Release() {
  if (handle_ == kNone) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNone;
  path_.clear();
}

}  // namespace tavrino::os
