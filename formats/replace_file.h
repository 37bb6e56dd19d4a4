#pragma once
// A whole file written anew under its name, with care:
//  - the data go to a new file beside the name, created exclusively
//    (NAME.~TAGPID-N, a name no other process has), never through a link;
//  - a regular file keeps its permission bits exactly; a new one gets
//    the caller's (0666) less the umask;
//  - at the end the new file takes the name, replacing what stood there
//    when it was begun (a link is replaced, never written through), but
//    never an entry that another process put there meanwhile: a name that
//    was free then is taken without replacing, and one that held a file
//    is replaced only while it still holds that same file.
// Every writer of whole files (the host's outputs, DOS's text output, the
// set-up program, program files) goes through this one.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace formats {

// What stands at a name: nothing, or an entry (not followed if a link).
struct EntryAtName {
  enum class Kind { None, File, Link, Directory, Other };
  Kind kind = Kind::None;
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t modifiedNs = 0;
  off_t size = 0;
  mode_t mode = 0;
  bool operator==(const EntryAtName&) const = default;
};
// False (errno set) when the name cannot be looked at; a missing entry is
// Kind::None.
bool lookAtName(const std::string& path, EntryAtName& entry);

class ReplacingFile {
 public:
  enum class Sync { None, Data, All };  // none, fdatasync, fsync
  enum class Placed { Done, Taken, Failed };

  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile();  // a new file never put in place goes, unless kept

  // Begins the new version of `path`, which held `before` (from
  // lookAtName). `tag` goes into the temporary's name. False (errno set)
  // when no new file could be created.
  bool begin(const std::string& path, const EntryAtName& before, const std::string& tag, bool readable = false,
             mode_t newMode = 0666);

  // The new file's descriptor, for writers with calls of their own.
  int descriptor() const { return fd_; }
  // Writes all of `data` at `offset`; false (errno set, ENOSPC for a write
  // cut short) otherwise.
  bool writeAt(std::uint64_t offset, const void* data, std::size_t size);
  // Appends after everything written by append so far.
  bool append(const void* data, std::size_t size);
  bool append(const std::string& text) { return append(text.data(), text.size()); }

  // Makes the data durable as asked and closes the file; false (errno set).
  bool finish(Sync sync);
  // Puts the finished file in place under the name: Taken when another
  // process put an entry there meanwhile (the new file then stays under its
  // temporary name); Failed with errno otherwise.
  Placed place();
  // The new file goes (a failed write); or stays under its temporary name.
  void discard();
  void keep();

  const std::string& path() const { return path_; }
  const std::string& temporaryPath() const { return temporary_; }

 private:
  std::string path_;
  std::string temporary_;
  EntryAtName before_;
  int fd_ = -1;
  std::uint64_t appended_ = 0;
  bool settled_ = true;  // placed, discarded or kept: nothing left to undo
};

// A whole file of `bytes` put in place of `path` in one go. False (errno
// set) on any failure, after which `path` is as it was and no temporary
// file is left. Taken counts as a failure with EEXIST.
bool replaceFile(const std::string& path, const std::string& bytes, const std::string& tag, ReplacingFile::Sync sync);

}  // namespace formats
