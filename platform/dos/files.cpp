// DOS file numbers 1-255: text input fields, text output lines, byte access.
#include "platform/dos/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/cost_model.h"
#include "platform/errors.h"
#include "platform/dos/file_access.h"
#include "platform/dos/process.h"
#include "platform/vtime.h"

namespace pc {
namespace {

enum class Mode { Closed, Input, Output, Bytes };

struct OpenFile {
  Mode mode = Mode::Closed;
  std::string name;  // as the program gave it, for errors
  std::string path;  // the file it matched
  std::FILE* file = nullptr;
  // Output goes to a new file beside the old one, which replaces it when
  // the file is closed; a write that failed leaves the old one as it was.
  std::string temporary;
  bool failed = false;
};

std::array<OpenFile, 256> files;  // 1-255

std::string fileNumberText(int number) { return "#" + std::to_string(number); }

OpenFile& freeSlot(int number) {
  if (number < 1 || number > 255) raise(errors::kBadFileNumber, fileNumberText(number));
  OpenFile& f = files[static_cast<std::size_t>(number)];
  if (f.mode != Mode::Closed) raise(errors::kFileAlreadyOpen, fileNumberText(number) + " " + detail::quoted(f.name));
  return f;
}

OpenFile& openSlot(int number, Mode wanted) {
  if (number < 1 || number > 255) raise(errors::kBadFileNumber, fileNumberText(number));
  OpenFile& f = files[static_cast<std::size_t>(number)];
  if (f.mode == Mode::Closed) raise(errors::kBadFileNumber, fileNumberText(number));
  if (wanted != Mode::Closed && f.mode != wanted) raise(errors::kBadFileMode, "in " + detail::quoted(f.name));
  return f;
}

bool isOpen(const std::string& path) {
  for (const OpenFile& f : files)
    if (f.mode != Mode::Closed && f.path == path) return true;
  return false;
}

enum class Closed { Ok, Full, Access };

// Closes the slot; an output file is written out and put in place of the
// old entry, or, when that fails, dropped without touching the old one.
Closed release(OpenFile& f) {
  Closed result = Closed::Ok;
  if (f.mode == Mode::Output) {
    if (std::fflush(f.file) != 0 || fsync(fileno(f.file)) != 0) f.failed = true;
    if (std::fclose(f.file) != 0) f.failed = true;
    if (f.failed) {
      result = Closed::Full;
    } else if (std::rename(f.temporary.c_str(), f.path.c_str()) != 0) {
      result = Closed::Access;
    } else {
      detail::uncoverShipped(f.path);
    }
    if (result != Closed::Ok) ::unlink(f.temporary.c_str());
  } else if (std::fclose(f.file) != 0) {
    result = Closed::Full;
  }
  f = OpenFile{};
  return result;
}

[[noreturn]] void accessError(const std::string& name, const detail::DosEntry& entry) {
  if (entry.kind == detail::DosEntry::Kind::Directory) raise(errors::kPathFileAccess, detail::quoted(name) + " is a directory");
  if (entry.kind == detail::DosEntry::Kind::Other) raise(errors::kPathFileAccess, detail::quoted(name) + " is not a regular file");
  raise(errors::kPathFileAccess, detail::quoted(name));
}

// A new, empty file beside `path`, never through a link; its name is the
// entry's own with a suffix that no DOS name has.
std::pair<int, std::string> createBeside(const std::string& path, mode_t mode) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = path + ".~pc" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return {fd, temporary};
    if (errno != EEXIST) break;
  }
  return {-1, {}};
}

void open(OpenFile& f, Mode mode, const std::string& name, const std::string& path, std::FILE* file) {
  f.mode = mode;
  f.name = name;
  f.path = path;
  f.file = file;
}

[[noreturn]] void inputPastEnd(const OpenFile& f) {
  raise(errors::kInputPastEnd, "in " + detail::quoted(f.name) + " (lines must end in CR LF)");
}

}  // namespace

void openTextInput(const std::string& name, int number) {
  checkPoint();
  charge(cost::kCall + cost::kFileOpen);
  OpenFile& f = freeSlot(number);
  const detail::DosEntry entry = detail::locateOrRaise(name);
  detail::FileHandle file = detail::openExisting(name);
  open(f, Mode::Input, name, entry.path, file.release());
}

void openTextOutput(const std::string& name, int number) {
  checkPoint();
  charge(cost::kCall + cost::kFileOpen);
  OpenFile& f = freeSlot(number);
  const detail::DosEntry entry = detail::locateOrRaise(name);
  using Kind = detail::DosEntry::Kind;
  if (entry.path.empty() || entry.kind == Kind::Directory || entry.kind == Kind::Other) accessError(name, entry);
  // Emptying a file that is open under another number would pull its
  // contents away from under that number.
  if (isOpen(entry.path)) raise(errors::kFileAlreadyOpen, detail::quoted(name));
  // The new file replaces the directory entry: a link of that name, hard
  // or symbolic, is replaced, and what it led to stays as it was. A
  // read-only file stays read-only; the new one keeps the old one's mode.
  // A shipped file is written as a new file of the player's own.
  mode_t mode = 0666;
  struct stat st {};
  const bool own = entry.kind == Kind::File && !entry.link && !entry.shipped;
  if (own) {
    if (access(entry.path.c_str(), W_OK) != 0) accessError(name, entry);
    if (lstat(entry.path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  }
  auto [fd, temporary] = createBeside(entry.path, mode);
  if (fd < 0 && (errno == ENOSPC || errno == EDQUOT)) raise(errors::kDiskFull, "in " + detail::quoted(name));
  if (fd < 0) accessError(name, entry);
  if (own) fchmod(fd, mode);
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    ::unlink(temporary.c_str());
    accessError(name, entry);
  }
  open(f, Mode::Output, name, entry.path, file);
  f.temporary = temporary;
}

void closeFile(int number) {
  checkPoint();
  charge(cost::kCall);
  OpenFile& f = openSlot(number, Mode::Closed);
  const std::string name = f.name;
  switch (release(f)) {
    case Closed::Ok: return;
    case Closed::Full: raise(errors::kDiskFull, "in " + detail::quoted(name));
    case Closed::Access: raise(errors::kPathFileAccess, detail::quoted(name));
  }
}

std::string readField(int number) {
  checkPoint();
  charge(cost::kCall);
  OpenFile& f = openSlot(number, Mode::Input);
  std::FILE* in = f.file;
  Nanos bytes = 0;
  auto next = [&] {
    ++bytes;
    return std::getc(in);
  };
  // A line feed that no carriage return precedes does not end anything: it
  // is dropped, so lines must end in CR LF.
  int c = next();
  while (c == ' ' || c == '\t' || c == '\n') c = next();
  if (c == EOF) {
    charge(cost::kFileByte * bytes);
    inputPastEnd(f);
  }

  // Consumes the line feed after a carriage return.
  auto endOfLine = [&] {
    const int after = next();
    if (after != '\n' && after != EOF) std::ungetc(after, in);
  };

  // BASIC's strings hold at most 32,767 characters: a longer field is an
  // error, and no file makes the PC hold more than that for a field.
  std::string field;
  auto keep = [&](int ch) {
    if (field.size() >= kMaxFieldLength) {
      charge(cost::kFileByte * bytes);
      raise(errors::kLineBufferOverflow, "in " + detail::quoted(f.name) + " (a field of more than " +
                                             std::to_string(kMaxFieldLength) + " characters)");
    }
    field += static_cast<char>(ch);
  };
  if (c == '"') {
    // Inside quotes a CR LF stays as it is; a line feed after anything
    // else is dropped.
    int before = c;
    for (c = next(); c != '"' && c != EOF; before = c, c = next())
      if (c != '\n' || before == '\r') keep(c);
    // Whatever follows the closing quote up to the delimiter is skipped.
    if (c == '"') {
      for (c = next(); c != ',' && c != '\r' && c != EOF; c = next()) {
      }
      if (c == '\r') endOfLine();
    }
  } else {
    for (; c != ',' && c != '\r' && c != EOF; c = next())
      if (c != '\n') keep(c);
    if (c == '\r') endOfLine();
    // Only blanks go from the end; a tab there is part of the field.
    while (!field.empty() && field.back() == ' ') field.pop_back();
  }
  charge(cost::kFileByte * bytes);
  return field;
}

void writeLine(int number, const std::string& text) {
  checkPoint();
  charge(cost::kCall + cost::kFileByte * static_cast<Nanos>(text.size() + 2));
  OpenFile& f = openSlot(number, Mode::Output);
  // Flushed line by line so that a full disk is reported at the line that
  // did not fit.
  const bool ok = std::fwrite(text.data(), 1, text.size(), f.file) == text.size() &&
                  std::fwrite("\r\n", 1, 2, f.file) == 2 && std::fflush(f.file) == 0;
  if (!ok) {
    std::clearerr(f.file);
    f.failed = true;
    raise(errors::kDiskFull, "in " + detail::quoted(f.name));
  }
}

int freeFileNumber() {
  checkPoint();
  charge(cost::kCall);
  for (int n = 1; n <= 255; ++n)
    if (files[static_cast<std::size_t>(n)].mode == Mode::Closed) return n;
  raise(errors::kTooManyFiles);
}

void openByteFile(const std::string& name, int number) {
  checkPoint();
  charge(cost::kCall + cost::kFileOpen);
  OpenFile& f = freeSlot(number);
  const detail::DosEntry entry = detail::locateOrRaise(name);
  using Kind = detail::DosEntry::Kind;
  if (entry.kind == Kind::Outside) raise(errors::kFileNotFound, detail::quoted(name));
  if (entry.path.empty()) accessError(name, entry);
  int fd = -1;
  if (entry.kind == Kind::Missing) {
    // Created empty, and never through a link.
    fd = ::open(entry.path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) detail::uncoverShipped(entry.path);
  } else {
    fd = detail::openRegular(entry);
  }
  if (fd < 0) accessError(name, entry);
  std::FILE* file = fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    accessError(name, entry);
  }
  open(f, Mode::Bytes, name, entry.path, file);
}

std::int32_t fileLength(int number) {
  checkPoint();
  charge(cost::kCall);
  OpenFile& f = openSlot(number, Mode::Closed);
  struct stat st {};
  std::fflush(f.file);
  if (fstat(fileno(f.file), &st) != 0) raise(errors::kPathFileAccess, "in " + detail::quoted(f.name));
  return st.st_size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(st.st_size);
}

std::string readBytes(int number, int count) {
  checkPoint();
  charge(cost::kCall);
  OpenFile& f = openSlot(number, Mode::Bytes);
  if (count < 0) raise(errors::kIllegalFunctionCall, "reading " + std::to_string(count) + " bytes");
  // Past the end there is nothing more: what the file still holds comes
  // back, and no more than that is ever set aside for it.
  std::size_t wanted = static_cast<std::size_t>(count);
  struct stat st {};
  const long at = std::ftell(f.file);
  if (fstat(fileno(f.file), &st) == 0 && at >= 0)
    wanted = std::min(wanted, static_cast<std::size_t>(std::max<off_t>(st.st_size - at, 0)));
  std::string bytes(wanted, '\0');
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f.file);
  bytes.resize(got);
  charge(cost::kFileByte * static_cast<Nanos>(got));
  return bytes;
}

void deleteFile(const std::string& name) {
  checkPoint();
  charge(cost::kCall + cost::kFileOpen);
  const detail::DosEntry entry = detail::locateOrRaise(name);
  using Kind = detail::DosEntry::Kind;
  if (entry.kind == Kind::Missing || entry.kind == Kind::Outside) raise(errors::kFileNotFound, detail::quoted(name));
  if (entry.path.empty() || entry.kind != Kind::File) accessError(name, entry);
  if (isOpen(entry.path)) raise(errors::kFileAlreadyOpen, detail::quoted(name));
  // The entry goes; a link's target stays. A shipped file is only hidden,
  // and so is one of the same name under the player's own.
  if (!entry.shipped && ::unlink(entry.path.c_str()) != 0) raise(errors::kPathFileAccess, detail::quoted(name));
  if (!detail::hideShipped(entry.path)) raise(errors::kPathFileAccess, detail::quoted(name));
}

// A program's end: every file closed, what was written put in place.
void closeAllFiles() {
  for (OpenFile& f : files)
    if (f.mode != Mode::Closed) release(f);
}

int openFileCount() {
  int count = 0;
  for (const OpenFile& f : files)
    if (f.mode != Mode::Closed) ++count;
  return count;
}

// A child program starts with no files open; the parent's stay open, put
// aside, and come back when the child has ended.
namespace {
const bool kFilesPerProgram = (registerProgramStateHooks(
    {[] {
       auto saved = std::make_shared<std::array<OpenFile, 256>>(files);
       files = {};
       return std::shared_ptr<void>(saved);
     },
     [](std::shared_ptr<void> saved) { files = *std::static_pointer_cast<std::array<OpenFile, 256>>(saved); }}),
                               true);
}  // namespace

}  // namespace pc
