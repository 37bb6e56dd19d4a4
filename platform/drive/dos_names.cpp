// DOS names on drive C:, which is the current directory: a name matches any
// entry whose name differs only in letter case (an exact match wins), and
// nothing outside the directory is ever reached.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/cost_model.h"
#include "platform/errors.h"
#include "platform/drive/file_access.h"
#include "platform/vtime.h"

namespace pc {
namespace {

using detail::DosEntry;

// The installed game's shipped files, an absolute real path; empty when
// the drive is the current directory alone.
std::string& underlay() {
  static std::string folder;
  return folder;
}

// A shipped file's name is hidden by an empty file of this prefix and its
// name in the player's folder; no DOS name begins with a dot.
constexpr const char kWhiteout[] = ".wh.";

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& p : parts) path += (path.empty() ? "" : "/") + p;
  return path;
}

std::string hostPath(const std::string& relative) { return relative.empty() ? "." : relative; }

// A directory's entry names as last read, kept while the directory is
// unchanged: a name that is not there under its own case (a program word
// tried as .com and .exe before .bat) is matched without reading the whole
// directory again at every line of a batch file.
struct Listing {
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed {}, statusChanged {};
  bool trusted = false;  // read well after the directory last changed
  std::vector<std::string> names;
};

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::map<std::string, Listing>& listings() {
  static std::map<std::string, Listing> kept;
  return kept;
}

// The kept listing of the directory HOST whose status is ST, while it holds.
const Listing* keptListing(const std::string& host, const struct stat& st) {
  const auto it = listings().find(host);
  if (it == listings().end()) return nullptr;
  const Listing& listing = it->second;
  if (!listing.trusted || listing.device != st.st_dev || listing.inode != st.st_ino ||
      !sameTime(listing.changed, st.st_mtim) || !sameTime(listing.statusChanged, st.st_ctim))
    return nullptr;
  return &listing;
}

const Listing* readListing(const std::string& host, const struct stat& st) {
  DIR* d = opendir(host.c_str());
  if (!d) return nullptr;
  Listing& listing = listings()[host];
  listing = Listing{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, false, {}};
  while (const dirent* e = readdir(d)) {
    const std::string entryName = e->d_name;
    if (entryName != "." && entryName != "..") listing.names.push_back(entryName);
  }
  closedir(d);
  // A file system whose times are coarse could change the directory again
  // within the same tick: a listing is kept only when the directory's last
  // change is two seconds older than the reading.
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  listing.trusted = now.tv_sec - std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec) >= 2;
  return &listing;
}

std::optional<std::string> bestMatch(const std::vector<std::string>& names, const std::string& name) {
  std::optional<std::string> best;
  for (const std::string& entryName : names) {
    if (entryName == name) return name;
    if (sameIgnoringCase(entryName, name) && (!best || entryName < *best)) best = entryName;
  }
  return best;
}

// The entry of `dir` that a DOS name component matches; nullopt if none.
// Several that differ only in case: the first in byte order, so the choice
// does not depend on the directory's order.
std::optional<std::string> matchInDirectory(const std::vector<std::string>& dir, const std::string& name) {
  const std::string at = joined(dir);
  const std::string host = hostPath(at);
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return std::nullopt;
  if (const Listing* kept = keptListing(host, st)) return bestMatch(kept->names, name);
  struct stat entry {};
  if (lstat(hostPath(at + (at.empty() ? "" : "/") + name).c_str(), &entry) == 0) return name;
  const Listing* listing = readListing(host, st);
  return listing ? bestMatch(listing->names, name) : std::nullopt;
}

// The drive's root as the host resolves it.
std::string rootPath() {
  char buffer[PATH_MAX];
  return realpath(".", buffer) ? std::string(buffer) : std::string();
}

// Where a link leads, relative to the root; nullopt when that is outside
// the drive or nowhere.
std::optional<std::string> insideTarget(const std::string& path, const std::string& root) {
  char buffer[PATH_MAX];
  if (root.empty() || !realpath(path.c_str(), buffer)) return std::nullopt;
  const std::string target = buffer;
  if (target == root) return std::string(".");
  const std::string prefix = root == "/" ? root : root + "/";
  if (target.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return target.substr(prefix.size());
}

// The root, resolved at the first link a name passes: a name without one
// (nearly every name) costs no walk of the host's path.
class LazyRoot {
 public:
  const std::string& get() {
    if (!value_) value_ = rootPath();
    return *value_;
  }

 private:
  std::optional<std::string> value_;
};

// A shipped name in the underlay matching `name` (an exact match wins).
// The underlay never changes during a run: its listing is kept as the
// player's folder's is.
std::optional<std::string> shippedName(const std::string& name) {
  if (underlay().empty() || name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  struct stat st {};
  if (lstat((underlay() + "/" + name).c_str(), &st) == 0) return name;
  if (::stat(underlay().c_str(), &st) != 0) return std::nullopt;
  const Listing* listing = keptListing(underlay(), st);
  if (!listing) listing = readListing(underlay(), st);
  if (!listing) return std::nullopt;
  std::optional<std::string> best;
  for (const std::string& entryName : listing->names) {
    if (entryName[0] == '.') continue;
    if (sameIgnoringCase(entryName, name) && (!best || entryName < *best)) best = entryName;
  }
  return best;
}

// The shipped file that a rename's link in the player's folder stands for;
// nullopt for any other link. Only a link naming a shipped file by the
// underlay's own path is one.
std::optional<std::string> shippedNameOfLink(const std::string& path) {
  if (underlay().empty()) return std::nullopt;
  char buffer[PATH_MAX];
  const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer - 1);
  if (length <= 0) return std::nullopt;
  const std::string target(buffer, static_cast<std::size_t>(length));
  const std::string prefix = underlay() + "/";
  if (target.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const std::string name = target.substr(prefix.size());
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.' || shippedName(name) != name)
    return std::nullopt;
  return name;
}

// Where that shipped file really is: shipped program files are links into
// the install, opened where they lead.
std::optional<std::string> shippedOfLink(const std::string& path) {
  const auto name = shippedNameOfLink(path);
  char buffer[PATH_MAX];
  if (!name || !realpath((underlay() + "/" + *name).c_str(), buffer)) return std::nullopt;
  return std::string(buffer);
}

bool whitedOut(const std::string& shipped) {
  struct stat st {};
  return lstat((kWhiteout + shipped).c_str(), &st) == 0;
}

// A shipped file seen through the player's folder: read where it is, and
// written (or renamed) in the player's folder under its own name.
DosEntry describeShipped(const std::string& name) {
  DosEntry entry;
  entry.path = name;
  entry.target = name;
  char buffer[PATH_MAX];
  struct stat st {};
  const std::string at = underlay() + "/" + name;
  if (!realpath(at.c_str(), buffer) || stat(buffer, &st) != 0) return entry;
  entry.shipped = true;
  entry.target = buffer;
  entry.kind = S_ISREG(st.st_mode)   ? DosEntry::Kind::File
               : S_ISDIR(st.st_mode) ? DosEntry::Kind::Directory
                                     : DosEntry::Kind::Other;
  // The underlay's folders are not part of the drive.
  if (entry.kind == DosEntry::Kind::Directory) entry.kind = DosEntry::Kind::Other;
  return entry;
}

DosEntry describe(const std::string& path, LazyRoot& lazyRoot) {
  DosEntry entry;
  entry.path = path;
  entry.target = path;
  struct stat st {};
  if (lstat(hostPath(path).c_str(), &st) != 0) return entry;  // Missing
  if (S_ISLNK(st.st_mode)) {
    entry.link = true;
    if (const auto shipped = shippedOfLink(path)) {
      if (stat(shipped->c_str(), &st) != 0) {
        entry.kind = DosEntry::Kind::Outside;
        return entry;
      }
      entry.target = *shipped;
      entry.kind = S_ISREG(st.st_mode) ? DosEntry::Kind::File : DosEntry::Kind::Other;
      return entry;
    }
    const auto target = insideTarget(path, lazyRoot.get());
    if (!target || stat(target->c_str(), &st) != 0) {
      entry.kind = DosEntry::Kind::Outside;
      return entry;
    }
    entry.target = *target;
  }
  entry.kind = S_ISREG(st.st_mode)   ? DosEntry::Kind::File
               : S_ISDIR(st.st_mode) ? DosEntry::Kind::Directory
                                     : DosEntry::Kind::Other;
  return entry;
}

// Never replaces a file, even one that appears between the check and the
// rename.
bool renameEntry(const std::string& from, const std::string& to) {
  // Never replace a file, even one that appears between the check and the
  // rename.
#if defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#else
  // A C library without renameat2 (the page's): its file system is the
  // page's alone, so nothing appears between the caller's check and here.
  if (::access(to.c_str(), F_OK) != 0) return ::rename(from.c_str(), to.c_str()) == 0;
  return false;
#endif
  // File systems without the no-replace rename: a hard link cannot replace.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

}  // namespace

namespace detail {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

std::optional<DosEntry> locate(const std::string& name) {
  if (name.find('\0') != std::string::npos) return std::nullopt;
  std::string rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (rest[0] != 'C' && rest[0] != 'c') return std::nullopt;  // the PC has one drive
    rest.erase(0, 2);
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("\\/", start);
    if (end == std::string::npos) end = rest.size();
    if (end > start) parts.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  LazyRoot root;
  // Directories: matched one by one; ".." goes up by name, never above the
  // root; a link must lead to a directory on the drive.
  std::vector<std::string> dir;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (dir.empty()) return std::nullopt;
      dir.pop_back();
      continue;
    }
    const auto found = matchInDirectory(dir, part);
    if (!found) return std::nullopt;
    dir.push_back(*found);
    const DosEntry e = describe(joined(dir), root);
    if (e.kind != DosEntry::Kind::Directory) return std::nullopt;
  }
  // The last part names the entry; "." and ".." name a directory.
  const std::string last = parts.empty() ? std::string(".") : parts.back();
  if (last == "..") {
    if (dir.empty()) return std::nullopt;
    dir.pop_back();
  }
  if (last == "." || last == "..") return describe(joined(dir), root);
  const auto found = matchInDirectory(dir, last);
  // The player's folder first; then, in its root, the shipped files that
  // no whiteout hides.
  if (!found && dir.empty()) {
    if (const auto shipped = shippedName(last); shipped && !whitedOut(*shipped)) return describeShipped(*shipped);
  }
  dir.push_back(found.value_or(last));
  if (!found) {
    // Not in the directory under any case: missing, without asking again.
    DosEntry missing;
    missing.path = joined(dir);
    missing.target = missing.path;
    return missing;
  }
  return describe(joined(dir), root);
}

void uncoverShipped(const std::string& path) {
  if (underlay().empty() || path.find('/') != std::string::npos) return;
  if (const auto shipped = shippedName(path)) ::unlink((kWhiteout + *shipped).c_str());
}

bool hideShipped(const std::string& path) {
  if (underlay().empty() || path.find('/') != std::string::npos) return true;
  const auto shipped = shippedName(path);
  if (!shipped) return true;
  const int fd = ::open((kWhiteout + *shipped).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

DosEntry locateOrRaise(const std::string& name) {
  auto entry = locate(name);
  if (!entry) raise(errors::kPathNotFound, quoted(name));
  return *entry;
}

int openRegular(const DosEntry& entry) {
  if (entry.kind == DosEntry::Kind::Directory) {
    errno = EISDIR;
    return -1;
  }
  // Without blocking, so that a FIFO or device cannot hold the PC; the
  // type is checked on what was opened, not on the name.
  const int fd = ::open(hostPath(entry.target).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool directory = S_ISDIR(st.st_mode);
    ::close(fd);
    errno = directory ? EISDIR : ENODEV;
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

FileHandle openExisting(const std::string& name) {
  const DosEntry entry = locateOrRaise(name);
  if (entry.kind == DosEntry::Kind::Missing || entry.kind == DosEntry::Kind::Outside || entry.path.empty())
    raise(errors::kFileNotFound, quoted(name));
  const int fd = openRegular(entry);
  if (fd < 0) {
    if (errno == EISDIR) raise(errors::kPathFileAccess, quoted(name) + " is a directory");
    if (errno == ENODEV) raise(errors::kPathFileAccess, quoted(name) + " is not a regular file");
    raise(errors::kPathFileAccess, quoted(name));
  }
  FileHandle file(fdopen(fd, "rb"));
  if (!file) {
    ::close(fd);
    raise(errors::kPathFileAccess, quoted(name));
  }
  return file;
}

}  // namespace detail

std::optional<std::string> findDosFile(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const auto entry = detail::locate(name);
  if (!entry || entry->kind == DosEntry::Kind::Missing || entry->kind == DosEntry::Kind::Outside) return std::nullopt;
  return entry->shipped ? entry->target : hostPath(entry->path);
}

void setDriveUnderlay(const std::string& folder) {
  char buffer[PATH_MAX];
  underlay() = folder.empty() || !realpath(folder.c_str(), buffer) ? std::string() : std::string(buffer);
}

std::vector<std::pair<std::string, std::string>> shownShippedFiles() {
  std::vector<std::pair<std::string, std::string>> shown;
  if (underlay().empty()) return shown;
  DIR* d = opendir(underlay().c_str());
  if (!d) return shown;
  std::vector<std::string> names;
  while (const dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  for (const std::string& name : names) {
    const auto entry = detail::locate(name);
    if (entry && entry->shipped && entry->path == name && entry->kind == DosEntry::Kind::File)
      shown.emplace_back(name, underlay() + "/" + name);
  }
  return shown;
}

bool isOverlayEntry(const std::string& name) {
  return !underlay().empty() && name.compare(0, sizeof kWhiteout - 1, kWhiteout) == 0;
}

void restoreShippedFiles() {
  if (underlay().empty()) return;
  DIR* d = opendir(".");
  if (!d) return;
  std::vector<std::string> gone;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.compare(0, sizeof kWhiteout - 1, kWhiteout) == 0 && name.size() > sizeof kWhiteout - 1) {
      gone.push_back(name);
    } else if (name != "." && name != ".." && shippedNameOfLink(name)) {
      gone.push_back(name);
    }
  }
  closedir(d);
  for (const std::string& name : gone) ::unlink(name.c_str());
}

std::optional<std::string> findFirstDosFile(const std::vector<std::string>& names) {
  // One look at the root's kept listing answers for every name.
  struct stat st {};
  const Listing* kept = ::stat(".", &st) == 0 ? keptListing(".", st) : nullptr;
  for (const std::string& name : names) {
    const bool plain = !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos &&
                       name.find('\0') == std::string::npos;
    if (kept && plain) {
      const std::optional<std::string> match = bestMatch(kept->names, name);
      if (!match) {
        // Not the player's: a shipped file that no whiteout hides.
        if (const auto shipped = shippedName(name); shipped && !whitedOut(*shipped)) return name;
        continue;
      }
      LazyRoot root;
      const DosEntry entry = describe(*match, root);
      if (entry.kind != DosEntry::Kind::Missing && entry.kind != DosEntry::Kind::Outside) return name;
    } else if (findDosFile(name)) {
      return name;
    }
  }
  return std::nullopt;
}

bool renameDosFile(const std::string& from, const std::string& to) {
  checkPoint();
  charge(cost::kCall + cost::kFileOpen);
  const auto source = detail::locate(from);
  if (!source || source->path.empty() || source->kind == DosEntry::Kind::Missing ||
      source->kind == DosEntry::Kind::Outside || to.empty())
    return false;
  // A target name without a directory stays in the source's directory.
  std::string targetName = to;
  if (to.find_first_of("\\/:") == std::string::npos) {
    const std::size_t slash = source->path.rfind('/');
    if (slash != std::string::npos) targetName = source->path.substr(0, slash) + "/" + to;
  }
  const auto target = detail::locate(targetName);
  if (!target || target->kind != DosEntry::Kind::Missing || target->path.empty()) return false;
  if (source->shipped) {
    // A shipped file is never copied: the new name is a link to it.
    if (::symlink((underlay() + "/" + source->path).c_str(), target->path.c_str()) != 0) return false;
    if (!detail::hideShipped(source->path)) {
      ::unlink(target->path.c_str());
      return false;
    }
    detail::uncoverShipped(target->path);
    return true;
  }
  if (!renameEntry(source->path, target->path)) return false;
  detail::uncoverShipped(target->path);
  detail::hideShipped(source->path);
  // A shipped file renamed back to its own name is the shipped file again.
  if (shippedNameOfLink(target->path) == target->path) ::unlink(target->path.c_str());
  return true;
}

}  // namespace pc
