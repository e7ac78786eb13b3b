// SPDX-License-Identifier: GPL-2.0-or-later
#include "os/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrino::os {

namespace {

// A holder removes the lock file before letting go of it, so a process that opened the
// file just before may lock a file no longer there: it tries again on the new one.
constexpr int kTries = 8;

}  // namespace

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
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot open " + path.string() + ": " + std::strerror(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) {
        busy = true;
        return {};
      }
      return "cannot lock " + path.string() + ": " + std::strerror(error);
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      handle_ = fd;
      path_ = path;
      return {};
    }
    ::close(fd);
  }
  busy = true;
  return {};
}

void FileLock::Release() {
  if (handle_ == kNone) return;
  // Removed while still held, so that nobody can lock the old file meanwhile and believe it
  // holds the name.
  ::unlink(path_.c_str());
  ::close(static_cast<int>(handle_));
  handle_ = kNone;
  path_.clear();
}

}  // namespace tavrino::os
