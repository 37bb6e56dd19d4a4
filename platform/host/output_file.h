#pragma once
// The files the host writes around the PC (video, WAV, trace, recording,
// screenshots), written with the drive's care (formats/replace_file.h
// makes and places the new file; the checks and messages are the host's):
//  - the final name is checked before any work: a directory, a device, a
//    FIFO, a read-only file or a missing folder is a refusal naming the file
//    and the reason;
//  - the data goes to a new file beside it, created exclusively under a name
//    no other run can have (NAME.~pcPID-N), never through a link;
//  - every write is whole or undone, a failed one is told at once and the
//    file keeps what was written before it;
//  - at the end the new file takes the final name, replacing what was there
//    at the start (a link is replaced, never written through), but never a
//    file that another run put there meanwhile: an entry that was not there
//    when this run checked the name, or another file than the one it saw.
//    Then, and after a failure, the new file keeps its temporary name, and
//    the message says where it is;
//  - nothing is made, replaced or renamed in a folder that is not the
//    player's own, nor in /dev, /proc or /sys: the name is refused, with
//    the reason;
//  - "-", /dev/stdout, /dev/stderr and /dev/fd/N are that stream itself,
//    written as the data goes (a pipe from its end, never seeking), and a
//    new numbered name is written in place: no temporary file for either.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/replace_file.h"
#include "platform/settings.h"
#include "platform/sound/audio.h"

namespace pc {

// What a name stands for: the file (links followed) or, where there is
// none, the folder it would be in and the name in it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // empty for an existing file
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> identityOf(const std::string& path);

class OutputFile {
 public:
  // Checks `path` and creates the new file beside it. `what` names the
  // output in messages ("the video"). Throws HostError (status 2).
  OutputFile(std::string path, std::string what);
  // A numbered name reserved at once: DIR/PREFIX-NNNN.EXTENSION, the first
  // free number, taken by creating it empty; nullptr (and the reason on
  // standard error) when none can be had.
  static std::unique_ptr<OutputFile> reserveNumbered(const std::string& dir, const std::string& prefix,
                                                     const std::string& extension, std::string what);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends at the end, all or nothing; false once anything failed (told
  // at once on standard error, the first time).
  bool write(const void* data, std::size_t size);
  // Overwrites bytes already written (a header brought up to date), also
  // after a failure.
  bool writeAt(std::uint64_t offset, const void* data, std::size_t size);
  // For writers that seek (FFmpeg's containers): writes at `position`,
  // which may lie before the end.
  bool writeSeeking(const void* data, std::size_t size);
  std::int64_t seek(std::int64_t offset, int whence);
  std::uint64_t size() const { return size_; }
  bool failed() const { return failed_; }
  bool seekable() const { return seekable_; }  // false for a pipe or terminal
  void fail(const std::string& reason);  // a failure of the writer's own

  // Writes out and puts the file in place; false (with the message) when it
  // could not. `say`: a line naming the file when it was written.
  bool commit(bool say = false);
  bool committed() const { return done_; }
  // Never put in place (a run that did not start, an internal error): an
  // empty file goes, one with data stays beside the name, and a message
  // says where. The destructor does this.
  void abandon();
  const std::string& path() const { return path_; }
  const std::string& temporaryPath() const { return file_.temporaryPath(); }
  const std::string& what() const { return what_; }

 private:
  OutputFile() = default;
  void create();
  bool place();
  std::string message(const std::string& reason) const;

  std::string path_;
  std::string what_;
  formats::ReplacingFile file_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  bool failed_ = false;
  bool done_ = false;
  // Written where it goes, without a new file: a new numbered name
  // (owned, closed at the end) or a standard stream (the process's).
  int direct_ = -1;
  bool ownsDirect_ = false;
  bool seekable_ = true;    // a stream that is a pipe or terminal is not
  std::uint64_t base_ = 0;  // where a seekable stream stood at the start
  int descriptor() const { return direct_ >= 0 ? direct_ : file_.descriptor(); }
  bool put(std::uint64_t offset, const void* data, std::size_t size);
};

// Whether a host output of this process failed since the last reset: the
// run's status is then not 0.
bool hostOutputFailed();
void resetHostOutputFailed();

// The files a run reads and writes, checked before power on: no output
// may be one of the run's inputs (the script, the replay, the settings
// file) or another output, by the file itself (links included); a clash
// is refused (HostError, status 2) naming both. Then each output is
// created, so that a name that cannot be used is refused before any work.
class RunOutputs {
 public:
  explicit RunOutputs(const Settings& settings);
  ~RunOutputs();  // what finish() did not put in place is abandoned
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;
  // Puts every output in place; false when one failed.
  bool finish();
};

// The run's reserved output of that name (trace, WAV), nullptr outside a
// run or for another name.
std::shared_ptr<OutputFile> runOutput(const std::string& path);

// A WAV file of the PC's audio: the run's reserved output of that name, else
// a file of its own; nullptr, with the reason on standard error, when it
// cannot be created.
std::unique_ptr<AudioSink> openWavSink(const std::string& path);

}  // namespace pc
