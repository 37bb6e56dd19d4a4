#include "platform/host/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/host/host_error.h"
#include "platform/host/settings_file.h"
#include "platform/host/sinks.h"
#include "platform/notes.h"
#include "platform/trace_file.h"

namespace pc {
namespace {

// Set by a failure in whichever OutputFile and kept until the next RunOutputs clears it, so a
// failed file that is already destroyed still counts.
bool outputFailed = false;

std::string reasonOf(int error) { return std::strerror(error); }

// "play.wav" gives ".", "/play.wav" gives "/" and "out/play.wav" gives "out", so the result can
// always be passed to stat().
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The descriptor a standard-stream name stands for: "-" and /dev/stdout
// are 1, /dev/stderr 2, /dev/fd/N N (when open); -1 for any other name.
// The data goes to that stream itself, never through a file in /dev.
int streamOf(const std::string& path) {
  int fd = -1;
  if (path == "-" || path == "/dev/stdout") fd = 1;
  else if (path == "/dev/stderr") fd = 2;
  else if (path.compare(0, 8, "/dev/fd/") == 0 && path.size() > 8 && path.size() <= 12 &&
           path.find_first_not_of("0123456789", 8) == std::string::npos)
    fd = std::stoi(path.substr(8));
  return fd >= 0 && ::fcntl(fd, F_GETFD) != -1 ? fd : -1;
}

// Why the folder of PATH is no place for the run's outputs (a new file is
// made there and renamed over the name): the system's folders of devices
// and kernel files, and any folder that is not the player's own. "" when it
// is the player's.
std::string foreignFolder(const std::string& path) {
  const std::string folder = folderOf(path);
  char real[PATH_MAX];
  if (!::realpath(folder.c_str(), real)) return {};  // the creation says why
  const std::string at = real;
  for (const char* system : {"/dev", "/proc", "/sys"}) {
    const std::string root = system;
    if (at == root || at.compare(0, root.size() + 1, root + "/") == 0)
      return "it is in " + root + ", the system's, not a folder of the player's";
  }
  struct stat st {};
  if (::stat(real, &st) != 0) return {};
  if (st.st_uid != ::geteuid())
    return "its folder " + at + " is not the player's own (it belongs to user " + std::to_string(st.st_uid) + ")";
  return {};
}

// The run's inputs, which no output may replace: "the script play.txt".
struct Input {
  FileIdentity identity;
  std::string label;
};
std::vector<Input> inputs;
std::vector<std::shared_ptr<OutputFile>> reserved;

}  // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat st {};
  if (const int fd = streamOf(path); fd >= 0) {
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, {}};
  }
  if (::stat(path.c_str(), &st) == 0) return FileIdentity{st.st_dev, st.st_ino, {}};
  if (errno != ENOENT) return std::nullopt;
  if (::stat(folderOf(path).c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, baseOf(path)};
}

bool hostOutputFailed() { return outputFailed; }
void resetHostOutputFailed() { outputFailed = false; }

std::string OutputFile::message(const std::string& reason) const {
  return "cannot write " + what_ + " " + path_ + ": " + reason;
}

OutputFile::OutputFile(std::string path, std::string what) : path_(std::move(path)), what_(std::move(what)) {
  create();
}

void OutputFile::create() {
  if (path_.empty()) throw HostError(message("no file name"), 2);
  if (auto identity = identityOf(path_)) {
    for (const Input& input : inputs) {
      if (input.identity == *identity) throw HostError(what_ + " " + path_ + " would overwrite " + input.label, 2);
    }
  }
  if (const int fd = streamOf(path_); fd >= 0) {
    // Written to the stream as it goes: a pipe or terminal from its end, a
    // file from where the stream stands.
    direct_ = fd;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    struct stat st {};
    seekable_ = at >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    base_ = seekable_ ? static_cast<std::uint64_t>(at) : 0;
    return;
  }
  formats::EntryAtName before;
  if (!formats::lookAtName(path_, before)) throw HostError(message(reasonOf(errno)), 2);
  using Kind = formats::EntryAtName::Kind;
  switch (before.kind) {
    case Kind::Link: {
      // The link is replaced at the end; what it leads to stays as it was.
      struct stat target {};
      if (::stat(path_.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
        throw HostError(message("it is a link to a directory"), 2);
      break;
    }
    case Kind::Directory: throw HostError(message(reasonOf(EISDIR)), 2);
    case Kind::Other: throw HostError(message("it is not a regular file (a device, FIFO or socket)"), 2);
    case Kind::File:
      // A read-only file stays as it is; the new one keeps the old one's mode.
      if (::access(path_.c_str(), W_OK) != 0) throw HostError(message(reasonOf(errno)), 2);
      break;
    case Kind::None: break;
  }
  if (const std::string why = foreignFolder(path_); !why.empty()) throw HostError(message(why), 2);
  if (!file_.begin(path_, before, "pc", true)) throw HostError(message(reasonOf(errno)), 2);
}

std::unique_ptr<OutputFile> OutputFile::reserveNumbered(const std::string& dir, const std::string& prefix,
                                                        const std::string& extension, std::string what) {
  const std::string folder = dir.empty() ? "." : dir;
  const std::string sep = folder.back() == '/' ? "" : "/";
  for (int n = 1; n < 10000; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    const std::string path = folder + sep + prefix + "-" + number + "." + extension;
    if (n == 1) {
      if (const std::string why = foreignFolder(path); !why.empty()) {
        hostNote("cannot write " + what + " " + path + ": " + why);
        return nullptr;
      }
    }
    // Creating it is the reservation: another window sharing the folder
    // takes the next number. The data goes straight into it: a new name has
    // no old file to keep, and a run killed midway leaves what it wrote
    // there, not an empty file with the data beside it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      hostNote("cannot write " + what + " " + path + ": " + reasonOf(errno));
      return nullptr;
    }
    std::unique_ptr<OutputFile> file(new OutputFile);
    file->path_ = path;
    file->what_ = std::move(what);
    file->direct_ = fd;
    file->ownsDirect_ = true;
    file->seekable_ = true;
    return file;
  }
  hostNote("cannot write " + what + ": no free " + prefix + "-NNNN." + extension + " name in " + folder);
  return nullptr;
}

OutputFile::~OutputFile() { abandon(); }

void OutputFile::abandon() {
  if (done_) return;
  done_ = true;
  // Never put in place (a run that did not start, an internal error): an
  // empty file goes, one with data stays where it is, named.
  if (direct_ >= 0) {
    if (ownsDirect_) {
      ::close(direct_);
      if (size_ == 0 && !failed_) ::unlink(path_.c_str());  // the number goes back
    }
    direct_ = -1;
    if (size_ > 0 || failed_) hostNote(what_ + " " + path_ + " was not finished");
  } else if (size_ == 0 && !failed_) {
    file_.discard();
  } else {
    file_.keep();
    hostNote(what_ + " " + path_ + " was not finished; what was written is in " + temporaryPath());
  }
}

void OutputFile::fail(const std::string& reason) {
  outputFailed = true;
  if (failed_) return;
  failed_ = true;
  hostNote(message(reason) + "; " + what_ + " stops here, " + std::to_string(size_) + " bytes written");
}

bool OutputFile::write(const void* data, std::size_t size) {
  // Appending ignores an earlier seek(): after seek(0, SEEK_SET) the data still goes to the end.
  position_ = size_;
  return writeSeeking(data, size);
}

bool OutputFile::put(std::uint64_t offset, const void* data, std::size_t size) {
  if (direct_ < 0) return file_.writeAt(offset, data, size);
  if (!seekable_ && offset != size_) {
    errno = ESPIPE;  // a stream only grows at its end
    return false;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = seekable_ ? ::pwrite(direct_, bytes + done, size - done, static_cast<off_t>(base_ + offset + done))
                                : ::write(direct_, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputFile::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
  // After a failure only what is there may change (a header made true to
  // the data kept): that needs no room on the disk.
  if (descriptor() < 0 || (failed_ && offset + size > size_)) return false;
  if (!put(offset, data, size)) {
    fail(reasonOf(errno));
    return false;
  }
  if (offset + size > size_) size_ = offset + size;
  return !failed_;
}

bool OutputFile::writeSeeking(const void* data, std::size_t size) {
  if (failed_ || descriptor() < 0) return false;
  if (size == 0) return true;
  const std::uint64_t before = size_;
  if (!put(position_, data, size)) {
    const int error = errno;
    // Whole writes only: what a full disk cut short goes again.
    if (position_ + size > before && seekable_)
      ::ftruncate(descriptor(), static_cast<off_t>(base_ + before));
    fail(reasonOf(error));
    return false;
  }
  position_ += size;
  if (position_ > size_) size_ = position_;
  return true;
}

// A whence other than SEEK_CUR or SEEK_END counts from the start. With 1000 bytes, seek(-44,
// SEEK_END) gives 956. A target before the start returns -1 and leaves the position; one past the
// end is accepted, and the size changes only when data is written.
std::int64_t OutputFile::seek(std::int64_t offset, int whence) {
  std::int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<std::int64_t>(position_);
  else if (whence == SEEK_END) base = static_cast<std::int64_t>(size_);
  if (base + offset < 0) return -1;
  position_ = static_cast<std::uint64_t>(base + offset);
  return static_cast<std::int64_t>(position_);
}

// The new file takes the final name, unless another run put a file there
// since the start.
bool OutputFile::place() {
  if (direct_ >= 0) return true;  // written where it goes
  switch (file_.place()) {
    case formats::ReplacingFile::Placed::Done: return true;
    case formats::ReplacingFile::Placed::Taken:
      file_.keep();
      hostNote(what_ + " " + path_ + " was made by another run meanwhile and stays; this run's " +
               what_.substr(what_.find(' ') + 1) + " is in " + temporaryPath());
      return false;
    case formats::ReplacingFile::Placed::Failed: break;
  }
  const int error = errno;
  file_.keep();
  hostNote("cannot put " + what_ + " in place as " + path_ + ": " + reasonOf(error) + "; it is in " + temporaryPath());
  return false;
}

bool OutputFile::commit(bool say) {
  if (done_) return !failed_;
  done_ = true;
  if (direct_ >= 0) {
    // A pipe or terminal has nothing to make durable; the process's own
    // streams stay open.
    if (!failed_ && ::fdatasync(direct_) != 0 && errno != EINVAL && errno != EROFS) fail(reasonOf(errno));
    if (ownsDirect_ && ::close(direct_) != 0 && !failed_) fail(reasonOf(errno));
    direct_ = -1;
    if (failed_) {
      outputFailed = true;
      hostNote(what_ + " " + path_ + " is not complete (" + std::to_string(size_) + " bytes written)");
      return false;
    }
    if (say) hostNote(what_ + " " + path_ + " written");
    return true;
  } else if (!file_.finish(failed_ ? formats::ReplacingFile::Sync::None : formats::ReplacingFile::Sync::Data) &&
             !failed_) {
    fail(reasonOf(errno));
  }
  if (failed_) {
    outputFailed = true;
    // The old file stays as it was; what this run wrote is kept beside it.
    file_.keep();
    hostNote(what_ + " " + path_ + " is not complete; what was written (" + std::to_string(size_) + " bytes) is in " +
             temporaryPath());
    return false;
  }
  if (!place()) {
    outputFailed = true;
    return false;
  }
  if (say) hostNote(what_ + " " + path_ + " written");
  return true;
}

namespace {
std::shared_ptr<TraceFile> openTraceOutput(const std::string& path);
}

RunOutputs::RunOutputs(const Settings& s) {
  // A program's trace goes into the run's reserved output.
  setTraceFileOpener(openTraceOutput);
  inputs.clear();
  reserved.clear();
  resetHostOutputFailed();
  const bool replay = !s.replayPath.empty();
  auto input = [&](const std::string& path, const std::string& label) {
    if (path.empty()) return;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) inputs.push_back({{st.st_dev, st.st_ino, {}}, label + " " + path});
  };
  input(s.script, replay ? "the recording it replays" : "the script it plays");
  input(settingsFilePath([](const char* name) { return std::getenv(name); }), "the settings file");
  struct Named {
    const std::string& path;
    const char* what;
  };
  const Named outputs[] = {{s.recordPath, "the recording"},
                           {s.videoPath, "the video"},
                           {s.wavPath, "the WAV file"},
                           {s.tracePath, "the trace"}};
  std::vector<std::pair<FileIdentity, std::string>> seen;
  for (const Named& output : outputs) {
    if (output.path.empty()) continue;
    if (output.path == s.wavPath && !s.audio) continue;  // no audio, no WAV
    std::optional<FileIdentity> identity = identityOf(output.path);
    if (!identity) continue;  // the file's creation says why
    for (const auto& [other, label] : seen) {
      if (other == *identity) {
        throw HostError(std::string(output.what) + " " + output.path + " is the same file as " + label, 2);
      }
    }
    seen.emplace_back(*identity, std::string(output.what) + " " + output.path);
  }
  try {
    for (const Named& output : outputs) {
      if (output.path.empty() || (output.path == s.wavPath && !s.audio)) continue;
      reserved.push_back(std::make_shared<OutputFile>(output.path, output.what));
    }
  } catch (...) {
    reserved.clear();
    inputs.clear();
    throw;
  }
}

// A run that ended by an exception puts nothing in place.
RunOutputs::~RunOutputs() {
  // Abandoned explicitly because a writer may still share ownership, in which case clearing the
  // list would not destroy the file. After finish() the list is empty and nothing happens here.
  for (const auto& output : reserved) output->abandon();
  reserved.clear();
  inputs.clear();
}

bool RunOutputs::finish() {
  bool ok = true;
  // commit() stands before ok so that it runs even after another output failed. One its writer has
  // already committed returns at once.
  for (const auto& output : reserved) ok = output->commit() && ok;
  reserved.clear();
  // The flag adds failures of files outside the list, such as numbered ones.
  return ok && !outputFailed;
}

// Names are compared as text, so "./a.wav" does not find "a.wav". A file already committed or
// abandoned is not handed out again.
std::shared_ptr<OutputFile> runOutput(const std::string& path) {
  for (const auto& output : reserved)
    if (!output->committed() && output->path() == path) return output;
  return nullptr;
}

namespace {

// The WAV sink's file: the run's reserved output, which the run puts in
// place at its end, or one of its own, put in place when the sink goes.
class WavOutput : public WavFile {
 public:
  WavOutput(std::shared_ptr<OutputFile> file, bool own) : file_(std::move(file)), own_(own) {}
  bool append(const void* data, std::size_t size) override { return file_->write(data, size); }
  void overwrite(std::uint64_t offset, const void* data, std::size_t size) override {
    file_->writeAt(offset, data, size);
  }
  bool failed() const override { return file_->failed(); }
  bool seekable() const override { return file_->seekable(); }
  void finish() override {
    if (own_) file_->commit();
  }

 private:
  std::shared_ptr<OutputFile> file_;
  bool own_;
};

}  // namespace

std::unique_ptr<AudioSink> openWavSink(const std::string& path) {
  std::shared_ptr<OutputFile> file = runOutput(path);
  const bool own = !file;
  try {
    if (own) file = std::make_shared<OutputFile>(path, "the WAV file");
  } catch (const HostError& error) {
    hostNote(std::string(error.what()) + "; no audio is recorded");
    return nullptr;
  }
  return std::make_unique<WavSink>(std::make_unique<WavOutput>(std::move(file), own));
}

namespace {

// The trace file: the run's reserved output, one TraceFile for it however
// often a program opens it.
class TraceOutput : public TraceFile {
 public:
  explicit TraceOutput(std::shared_ptr<OutputFile> file) : file_(std::move(file)) {}
  bool writable() const override { return !file_->failed() && !file_->committed(); }
  void write(const std::string& text) override { file_->write(text.data(), text.size()); }
  const std::shared_ptr<OutputFile>& file() const { return file_; }

 private:
  std::shared_ptr<OutputFile> file_;
};

std::shared_ptr<TraceFile> openTraceOutput(const std::string& path) {
  static std::shared_ptr<TraceOutput> current;
  std::shared_ptr<OutputFile> file = runOutput(path);
  if (!file) return nullptr;
  if (!current || current->file() != file) current = std::make_shared<TraceOutput>(std::move(file));
  return current;
}

}  // namespace

}  // namespace pc
