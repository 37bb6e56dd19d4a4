#include "platform/host/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>

#include "platform/host/run.h"
#include "platform/settings_file.h"
#include "platform/sound/sinks.h"
#include "platform/notes.h"

namespace pc {
namespace {

bool outputFailed = false;

std::string reasonOf(int error) { return std::strerror(error); }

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

// The run's inputs, which no output may replace: "the script play.txt".
struct Input {
  FileIdentity identity;
  std::string label;
};
std::vector<Input> inputs;
std::vector<std::shared_ptr<OutputFile>> reserved;

std::int64_t mtimeOf(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// write(2) until all is written; false with errno set otherwise (a short
// write on a full disk gives ENOSPC).
bool writeAll(int fd, const void* data, std::size_t size, off_t at) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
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

}  // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat st {};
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
  struct stat st {};
  mode_t mode = 0666;
  if (::lstat(path_.c_str(), &st) == 0) {
    existed_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    mtimeNs_ = mtimeOf(st);
    entrySize_ = st.st_size;
    if (S_ISLNK(st.st_mode)) {
      // The link is replaced at the end; what it leads to stays as it was.
      struct stat target {};
      if (::stat(path_.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
        throw HostError(message("it is a link to a directory"), 2);
    } else if (S_ISDIR(st.st_mode)) {
      throw HostError(message(reasonOf(EISDIR)), 2);
    } else if (!S_ISREG(st.st_mode)) {
      throw HostError(message("it is not a regular file (a device, FIFO or socket)"), 2);
    } else {
      // A read-only file stays as it is; the new one keeps the old one's mode.
      if (::access(path_.c_str(), W_OK) != 0) throw HostError(message(reasonOf(errno)), 2);
      mode = st.st_mode & 07777;
    }
  } else if (errno != ENOENT) {
    throw HostError(message(reasonOf(errno)), 2);
  }
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = path_ + ".~pc" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    fd_ = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      temporary_ = std::move(temporary);
      if (existed_ && mode != 0666) ::fchmod(fd_, mode);
      return;
    }
    if (errno != EEXIST) break;
  }
  throw HostError(message(reasonOf(errno)), 2);
}

std::unique_ptr<OutputFile> OutputFile::reserveNumbered(const std::string& dir, const std::string& prefix,
                                                        const std::string& extension, std::string what) {
  const std::string folder = dir.empty() ? "." : dir;
  const std::string sep = folder.back() == '/' ? "" : "/";
  for (int n = 1; n < 10000; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    const std::string path = folder + sep + prefix + "-" + number + "." + extension;
    // Creating it is the reservation: another window sharing the folder
    // takes the next number.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      std::cerr << programName() << ": cannot write " << what << " " << path << ": " << reasonOf(errno) << "\n";
      return nullptr;
    }
    ::close(fd);
    try {
      std::unique_ptr<OutputFile> file(new OutputFile);
      file->path_ = path;
      file->what_ = std::move(what);
      file->create();
      file->placeholder_ = true;
      return file;
    } catch (const HostError& error) {
      ::unlink(path.c_str());
      std::cerr << programName() << ": " << error.what() << "\n";
      return nullptr;
    }
  }
  std::cerr << programName() << ": cannot write " << what << ": no free " << prefix << "-NNNN." << extension << " name in "
            << folder << "\n";
  return nullptr;
}

OutputFile::~OutputFile() { abandon(); }

void OutputFile::abandon() {
  if (done_) return;
  done_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Never put in place (a run that did not start, an internal error): an
  // empty file goes, one with data stays where it is, named.
  if (size_ == 0 && !failed_) {
    ::unlink(temporary_.c_str());
    if (placeholder_) ::unlink(path_.c_str());
  } else {
    std::cerr << programName() << ": " << what_ << " " << path_ << " was not finished; what was written is in " << temporary_
              << "\n";
  }
}

void OutputFile::fail(const std::string& reason) {
  outputFailed = true;
  if (failed_) return;
  failed_ = true;
  std::cerr << programName() << ": " << message(reason) << "; " << what_ << " stops here, " << size_ << " bytes written\n";
}

bool OutputFile::write(const void* data, std::size_t size) {
  position_ = size_;
  return writeSeeking(data, size);
}

bool OutputFile::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
  // After a failure only what is there may change (a header made true to
  // the data kept): that needs no room on the disk.
  if (fd_ < 0 || (failed_ && offset + size > size_)) return false;
  if (!writeAll(fd_, data, size, static_cast<off_t>(offset))) {
    fail(reasonOf(errno));
    return false;
  }
  if (offset + size > size_) size_ = offset + size;
  return !failed_;
}

bool OutputFile::writeSeeking(const void* data, std::size_t size) {
  if (failed_ || fd_ < 0) return false;
  if (size == 0) return true;
  const std::uint64_t before = size_;
  if (!writeAll(fd_, data, size, static_cast<off_t>(position_))) {
    const int error = errno;
    // Whole writes only: what a full disk cut short goes again.
    if (position_ + size > before) ::ftruncate(fd_, static_cast<off_t>(before));
    fail(reasonOf(error));
    return false;
  }
  position_ += size;
  if (position_ > size_) size_ = position_;
  return true;
}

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
  struct stat st {};
  const bool now = ::lstat(path_.c_str(), &st) == 0;
  const bool same = now && existed_ && st.st_dev == device_ && st.st_ino == inode_ && mtimeOf(st) == mtimeNs_ &&
                    st.st_size == entrySize_;
  if (now && !same) {
    std::cerr << programName() << ": " << what_ << " " << path_ << " was made by another run meanwhile and stays; this run's "
              << what_.substr(what_.find(' ') + 1) << " is in " << temporary_ << "\n";
    return false;
  }
  if (same) {
    if (::rename(temporary_.c_str(), path_.c_str()) == 0) return true;
  } else {
    // Nothing there at the start: a file there now is another run's.
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0) return true;
#else
    // No renameat2 (the page's C library): the page's file system has no
    // other run, so a name free now stays free for the rename.
    if (::access(path_.c_str(), F_OK) == 0) errno = EEXIST;
    else if (::rename(temporary_.c_str(), path_.c_str()) == 0) return true;
#endif
    if (errno == EINVAL || errno == ENOSYS) {
      if (::link(temporary_.c_str(), path_.c_str()) == 0) {
        ::unlink(temporary_.c_str());
        return true;
      }
    }
    if (errno == EEXIST) {
      std::cerr << programName() << ": " << what_ << " " << path_ << " was made by another run meanwhile and stays; this run's "
                << what_.substr(what_.find(' ') + 1) << " is in " << temporary_ << "\n";
      return false;
    }
  }
  std::cerr << programName() << ": cannot put " << what_ << " in place as " << path_ << ": " << reasonOf(errno)
            << "; it is in " << temporary_ << "\n";
  return false;
}

bool OutputFile::commit(bool say) {
  if (done_) return !failed_;
  done_ = true;
  if (fd_ >= 0) {
    if (!failed_ && ::fdatasync(fd_) != 0 && errno != EINVAL) fail(reasonOf(errno));
    if (::close(fd_) != 0 && !failed_) fail(reasonOf(errno));
    fd_ = -1;
  }
  if (failed_) {
    outputFailed = true;
    // The old file stays as it was; what this run wrote is kept beside it.
    std::cerr << programName() << ": " << what_ << " " << path_ << " is not complete; what was written (" << size_
              << " bytes) is in " << temporary_ << "\n";
    if (placeholder_) ::unlink(path_.c_str());
    return false;
  }
  if (!place()) {
    outputFailed = true;
    return false;
  }
  if (say) std::cerr << programName() << ": " << what_ << " " << path_ << " written\n";
  return true;
}

RunOutputs::RunOutputs(const Settings& s) {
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
  for (const auto& output : reserved) output->abandon();
  reserved.clear();
  inputs.clear();
}

bool RunOutputs::finish() {
  bool ok = true;
  for (const auto& output : reserved) ok = output->commit() && ok;
  reserved.clear();
  return ok && !outputFailed;
}

std::shared_ptr<OutputFile> runOutput(const std::string& path) {
  for (const auto& output : reserved)
    if (!output->committed() && output->path() == path) return output;
  return nullptr;
}

namespace {

// The WAV sink's file: the run's reserved output, which the run puts in
// place at its end, or one of its own, put in place when the sink goes.
class WavOutput : public sound::WavFile {
 public:
  WavOutput(std::shared_ptr<OutputFile> file, bool own) : file_(std::move(file)), own_(own) {}
  bool append(const void* data, std::size_t size) override { return file_->write(data, size); }
  void overwrite(std::uint64_t offset, const void* data, std::size_t size) override {
    file_->writeAt(offset, data, size);
  }
  bool failed() const override { return file_->failed(); }
  void finish() override {
    if (own_) file_->commit();
  }

 private:
  std::shared_ptr<OutputFile> file_;
  bool own_;
};

std::unique_ptr<sound::WavFile> openWavOutput(const std::string& path) {
  std::shared_ptr<OutputFile> file = runOutput(path);
  const bool own = !file;
  try {
    if (own) file = std::make_shared<OutputFile>(path, "the WAV file");
  } catch (const HostError& error) {
    std::cerr << programName() << ": " << error.what() << "; no audio is recorded\n";
    return nullptr;
  }
  return std::make_unique<WavOutput>(std::move(file), own);
}

[[maybe_unused]] const bool kWiredIn = (sound::setWavFileOpener(openWavOutput), true);

}  // namespace

}  // namespace pc
