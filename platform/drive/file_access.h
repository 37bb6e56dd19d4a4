#pragma once
// The PC's drive C: is the current directory and nothing else. Every DOS
// name that a service opens, creates, renames or deletes is resolved here;
// not for programs.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace pc::detail {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// "\"name\"" as errors show it.
std::string quoted(const std::string& name);

// What a DOS name stands for on the drive.
struct DosEntry {
  enum class Kind {
    Missing,    // no entry of that name (path: where a new file would go)
    File,       // a regular file
    Directory,
    Other,      // a FIFO, device or socket
    Outside,    // a link that leads out of the drive, or nowhere
  };
  Kind kind = Kind::Missing;
  std::string path;    // the entry, relative to the drive's root, real names
  std::string target;  // what to open: the entry, or where an inside link leads
  bool link = false;   // the entry is a symbolic link
};

// nullopt when the name's drive or directory part does not lie on the
// drive: another drive letter, ".." above the root, a directory that is
// missing or a link out ("Path not found"). "C:\X", "\X" and "X" are one
// file; both slashes separate.
std::optional<DosEntry> locate(const std::string& name);
// The same, raising "Path not found" naming the file.
DosEntry locateOrRaise(const std::string& name);

// Opens an existing regular file for reading without ever blocking: "File
// not found", "Path not found", or "Path/File access error" for a
// directory, device, FIFO or a file that cannot be opened.
FileHandle openExisting(const std::string& name);
// The same for an entry already located; -1 with errno EISDIR (directory),
// ENODEV (not a regular file) or the open's own error.
int openRegular(const DosEntry& entry);

}  // namespace pc::detail
