// DOS names in a case-sensitive file system: a name matches any file whose
// name differs only in letter case; an exact match wins.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/cost_model.h"
#include "platform/errors.h"
#include "platform/dos/file_access.h"
#include "platform/dos/files.h"
#include "platform/vtime.h"

namespace pc {
namespace fs = std::filesystem;
namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool pathExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

namespace detail {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

FileHandle openExisting(const std::string& name, const char* mode) {
  const auto path = findDosFile(name);
  if (!path) raise(errors::kFileNotFound, quoted(name));
  if (isDirectory(*path)) raise(errors::kPathFileAccess, quoted(name) + " is a directory");
  FileHandle file(std::fopen(path->c_str(), mode));
  if (!file) raise(errors::kPathFileAccess, quoted(name));
  return file;
}

}  // namespace detail

std::optional<std::string> findDosFile(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const fs::path asked(name);
  if (pathExists(asked)) return name;
  const fs::path base = asked.filename();
  if (base.empty()) return std::nullopt;
  fs::path dir = asked.parent_path();
  if (!dir.empty() && !pathExists(dir)) {
    const auto found = findDosFile(dir.string());
    if (!found) return std::nullopt;
    dir = *found;
  }
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec);
  if (ec) return std::nullopt;
  // Several files that differ only in case: the first in byte order, so
  // the choice does not depend on the directory's order.
  std::optional<std::string> best;
  // Stepping with an error code: a directory that fails half-way reads as
  // what was seen so far, never as an exception out of a file service.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string entryName = it->path().filename().string();
    if (sameIgnoringCase(entryName, base.string()) && (!best || entryName < *best)) best = entryName;
  }
  if (!best) return std::nullopt;
  return dir.empty() ? *best : (dir / *best).string();
}

bool renameDosFile(const std::string& from, const std::string& to) {
  checkPoint();
  charge(cost::kCall + cost::kFileOpen);
  const auto source = findDosFile(from);
  if (!source || to.empty()) return false;
  // A target name without a directory stays in the source's directory.
  fs::path target(to);
  if (target.parent_path().empty()) target = fs::path(*source).parent_path() / target;
  if (findDosFile(target.string())) return false;
  // Never replace a file, even one that appears between the check and the
  // rename.
  if (::renameat2(AT_FDCWD, source->c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace rename: a hard link cannot replace.
  if (::link(source->c_str(), target.c_str()) != 0) return false;
  ::unlink(source->c_str());
  return true;
}

}  // namespace pc
