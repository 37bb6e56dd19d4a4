/*
 * Writes a file under a temporary name beside its target and moves it into place only if the
 * target is still as it was first seen. The order is lookAtName, begin, append or writeAt, finish,
 * place. The flag settled_ ties the steps together: while it is false the temporary file is still
 * owed a cleanup, which discard or the destructor does. replaceFile runs the whole sequence for
 * one string, and makeFolders separately creates a folder path.
 */
#include "formats/replace_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace formats {
namespace {

// The same entry as before: not replaced, not written since.
bool sameEntry(const EntryAtName& a, const EntryAtName& b) {
  // Writing in place keeps device and inode, so time and size are compared too; the mode is not.
  return a.kind == b.kind && a.device == b.device && a.inode == b.inode && a.modifiedNs == b.modifiedNs &&
         a.size == b.size;
}

}  // namespace

bool lookAtName(const std::string& path, EntryAtName& entry) {
  entry = {};
  struct stat st {};
  // A missing name is a valid answer: the entry keeps Kind::None from the reset above. Other
  // errors leave errno for the caller.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  using Kind = EntryAtName::Kind;
  entry.kind = S_ISREG(st.st_mode) ? Kind::File
               : S_ISLNK(st.st_mode) ? Kind::Link
               : S_ISDIR(st.st_mode) ? Kind::Directory
                                     : Kind::Other;
  entry.device = st.st_dev;
  entry.inode = st.st_ino;
  entry.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  entry.size = st.st_size;
  entry.mode = st.st_mode & 07777;
  return true;
}

ReplacingFile::~ReplacingFile() { discard(); }

bool ReplacingFile::begin(const std::string& path, const EntryAtName& before, const std::string& tag, bool readable,
                          mode_t newMode) {
  discard();
  path_ = path;
  before_ = before;
  appended_ = 0;
  const bool keepMode = before.kind == EntryAtName::Kind::File;
  // open() takes the umask off this mode, so 0664 under umask 022 would become 0644; hence the
  // fchmod below when an old file's mode is kept.
  const mode_t mode = keepMode ? before.mode : newMode;
  // Shared by all objects, so two files begun by one process for the same path and tag get
  // different names.
  static unsigned counter = 0;
  const int access = readable ? O_RDWR : O_WRONLY;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = path + ".~" + tag + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    const int fd = ::open(temporary.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    fd_ = fd;
    temporary_ = std::move(temporary);
    // From here on the destructor removes the file unless place or keep settles it first.
    settled_ = false;
    // Exactly the old mode, whatever the umask.
    if (keepMode && ::fchmod(fd_, mode) != 0) {
      // discard makes system calls that may overwrite errno, so the cause is saved around it.
      const int error = errno;
      discard();
      errno = error;
      return false;
    }
    return true;
  }
  return false;
}

bool ReplacingFile::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  auto at = static_cast<off_t>(offset);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // No progress without an error would loop forever, so it is reported as a full disk.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    p += n;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReplacingFile::append(const void* data, std::size_t size) {
  // The append position moves only after a complete write, so a failed append can be repeated at
  // the same offset. Direct writeAt calls do not move it.
  if (!writeAt(appended_, data, size)) return false;
  appended_ += size;
  return true;
}

bool ReplacingFile::finish(Sync sync) {
  if (fd_ < 0) return true;
  int error = 0;
  // A file system without data-only sync (EINVAL) has nothing to flush.
  if (sync == Sync::Data && ::fdatasync(fd_) != 0 && errno != EINVAL) error = errno;
  if (sync == Sync::All && ::fsync(fd_) != 0) error = errno;
  // The first error wins over a later one from close, and the descriptor is forgotten even if
  // close fails, so it is not closed twice.
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  errno = error;
  return error == 0;
}

ReplacingFile::Placed ReplacingFile::place() {
  if (fd_ >= 0 && !finish(Sync::None)) return Placed::Failed;
  EntryAtName now;
  if (!lookAtName(path_, now)) return Placed::Failed;
  const bool there = now.kind != EntryAtName::Kind::None;
  // An old entry that has since vanished is not Taken: the name is free and goes through the
  // no-replace path below.
  if (there && (before_.kind == EntryAtName::Kind::None || !sameEntry(now, before_))) return Placed::Taken;
  if (there) {
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) return Placed::Failed;
    settled_ = true;
    return Placed::Done;
  }
  // A free name is taken only while it is free.
#if defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0) {
    settled_ = true;
    return Placed::Done;
  }
#else
  // No renameat2 (the page's C library): the page's file system has no
  // other run, so a name free now stays free for the rename.
  if (::access(path_.c_str(), F_OK) == 0) {
    errno = EEXIST;
  } else if (::rename(temporary_.c_str(), path_.c_str()) == 0) {
    settled_ = true;
    return Placed::Done;
  }
#endif
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the flag: a hard link never replaces either.
    if (::link(temporary_.c_str(), path_.c_str()) == 0) {
      ::unlink(temporary_.c_str());
      settled_ = true;
      return Placed::Done;
    }
  }
  // errno comes from the last call tried, so a link that found the name occupied also ends as
  // Taken.
  return errno == EEXIST ? Placed::Taken : Placed::Failed;
}

void ReplacingFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // A default-constructed, placed or kept object is settled, so nothing is unlinked and repeated
  // calls do no harm.
  if (!settled_) ::unlink(temporary_.c_str());
  settled_ = true;
}

void ReplacingFile::keep() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  settled_ = true;
}

bool replaceFile(const std::string& path, const std::string& bytes, const std::string& tag, ReplacingFile::Sync sync) {
  EntryAtName before;
  if (!lookAtName(path, before)) return false;
  ReplacingFile file;
  if (!file.begin(path, before, tag)) return false;
  if (!file.append(bytes) || !file.finish(sync)) {
    const int error = errno;
    file.discard();
    errno = error;
    return false;
  }
  switch (file.place()) {
    case ReplacingFile::Placed::Done: return true;
    // place can return Taken without setting errno, so it is set here.
    case ReplacingFile::Placed::Taken: errno = EEXIST; break;
    case ReplacingFile::Placed::Failed: break;
  }
  const int error = errno;
  file.discard();
  errno = error;
  return false;
}

bool makeFolders(const std::string& folder, mode_t mode, std::string& failed) {
  // Starting at 1 skips a leading slash: `/a/b` makes `/a`, then `/a/b`, where npos takes the
  // whole string and ends the loop.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
      failed = part;
      return false;
    }
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  // EEXIST above may have meant a plain file, so the result is checked; stat follows links, so a
  // link to a folder passes.
  const bool looked = ::stat(folder.c_str(), &st) == 0;
  if (looked && S_ISDIR(st.st_mode)) return true;
  if (looked) errno = ENOTDIR;
  failed = folder;
  return false;
}

}  // namespace formats
