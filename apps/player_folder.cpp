#include "apps/player_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace apps {
namespace {

// No DOS name begins with a dot, so the PC's programs never see it.
constexpr const char* kLockFile = ".lock";

long pidIn(int fd) {
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return end != text && pid > 0 ? pid : 0;
}

// A program file of any build: the trailer's mark in its last 80 bytes.
bool isProgramFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::string tail(80, '\0');
  const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 80 &&
                    ::pread(fd, tail.data(), tail.size(), st.st_size - 80) == 80;
  ::close(fd);
  return read && tail.compare(0, 13, "\n#pc-program ") == 0;
}

// Two regular files of the same bytes (never following a link).
bool sameContent(const std::string& a, const std::string& b) {
  const int fa = ::open(a.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const int fb = ::open(b.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  bool same = fa >= 0 && fb >= 0;
  struct stat sa {}, sb {};
  same = same && ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 && S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) &&
         sa.st_size == sb.st_size;
  char pa[65536], pb[65536];
  while (same) {
    const ssize_t na = ::read(fa, pa, sizeof pa), nb = ::read(fb, pb, sizeof pb);
    if (na != nb || na < 0) same = false;
    else if (na == 0) break;
    else same = std::memcmp(pa, pb, static_cast<std::size_t>(na)) == 0;
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

}  // namespace

void removeFormerCopies(const std::string& folder, const std::string& shipped) {
  for (const char* name : {"starter", "menu.jod", "menu.exe", "sbmidchk.exe", "sbmidi.exe", "sb122old.exe", "setup"}) {
    const std::string path = folder + "/" + name;
    if (isProgramFile(path)) ::unlink(path.c_str());
  }
  for (const char* name : {".pc-video.so", ".options.dat.shipped"}) ::unlink((folder + "/" + name).c_str());
  DIR* d = ::opendir(shipped.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  ::closedir(d);
  for (const std::string& name : names)
    if (sameContent(folder + "/" + name, shipped + "/" + name)) ::unlink((folder + "/" + name).c_str());
}

PlayerFolderHold::Result PlayerFolderHold::take(const std::string& folder) {
  path_ = folder + "/" + kLockFile;
  // The last holder removes the file as it lets go; a file taken just as it
  // went is no longer the folder's lock, and the next try takes the new one.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
      error_ = std::strerror(errno);
      return Result::Failed;
    }
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      error_ = std::string(kLockFile) + " is not a regular file";
      ::close(fd);
      return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int why = errno;
      if (why == EWOULDBLOCK) {
        // The holder writes its PID just after it takes the lock.
        for (int wait = 0; wait < 10 && (otherPid_ = pidIn(fd)) == 0; ++wait) {
          const timespec pause{0, 20'000'000};
          ::nanosleep(&pause, nullptr);
        }
        ::close(fd);
        return Result::Running;
      }
      error_ = std::strerror(why);
      ::close(fd);
      return Result::Failed;
    }
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0 || named.st_ino != held.st_ino || named.st_dev != held.st_dev) {
      ::close(fd);
      continue;
    }
    // A PID left in the file is of a PC that did not let go in order.
    otherPid_ = pidIn(fd);
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
      error_ = std::strerror(errno);
      ::close(fd);
      return Result::Failed;
    }
    fd_ = fd;
    return Result::Held;
  }
  error_ = "its lock file keeps being replaced";
  return Result::Failed;
}

PlayerFolderHold::~PlayerFolderHold() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
}

}  // namespace apps
