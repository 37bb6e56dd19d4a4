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

#include "formats/options_fields.h"
#include "formats/replace_file.h"
#include "platform/cost_model.h"
#include "platform/errors.h"
#include "platform/drive/file_access.h"
#include "platform/vtime.h"

namespace pc {
namespace {

enum class Mode { Closed, Input, Output, Bytes };

struct OpenFile {
  Mode mode = Mode::Closed;
  std::string name;  // as the program gave it, for errors
  std::string path;  // the file it matched
  std::FILE* file = nullptr;  // input and byte access
  // Output goes to a new file beside the old one, which replaces it when
  // the file is closed; a write that failed leaves the old one as it was.
  // Shared: a child's start puts the parent's files aside as they are.
  std::shared_ptr<formats::ReplacingFile> output;
  bool failed = false;
  // Text input: the byte read last, and whether a line feed came without
  // the CR before it (lines that end in LF alone run together).
  int previous = -1;
  bool bareLineFeed = false;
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
    if (!f.output->finish(formats::ReplacingFile::Sync::All)) f.failed = true;
    if (f.failed) {
      result = Closed::Full;
    } else if (f.output->place() != formats::ReplacingFile::Placed::Done) {
      // Another program's file there now stays as it is.
      result = Closed::Access;
    }
    f.output->discard();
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

void open(OpenFile& f, Mode mode, const std::string& name, const std::string& path, std::FILE* file) {
  f.mode = mode;
  f.name = name;
  f.path = path;
  f.file = file;
}

// The hint about line ends only where a line feed came without its CR: a
// file that has too few fields is told so plainly.
[[noreturn]] void inputPastEnd(const OpenFile& f) {
  raise(errors::kInputPastEnd, "in " + detail::quoted(f.name) + (f.bareLineFeed ? " (lines must end in CR LF)" : ""));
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
  if (entry.kind == Kind::File && !entry.link && access(entry.path.c_str(), W_OK) != 0) accessError(name, entry);
  formats::EntryAtName before;
  if (!formats::lookAtName(entry.path, before)) accessError(name, entry);
  auto output = std::make_shared<formats::ReplacingFile>();
  if (!output->begin(entry.path, before, "pc")) {
    if (errno == ENOSPC || errno == EDQUOT) raise(errors::kDiskFull, "in " + detail::quoted(name));
    accessError(name, entry);
  }
  open(f, Mode::Output, name, entry.path, nullptr);
  f.output = std::move(output);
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
  // Every byte looked at costs, the end and a look past a CR included.
  class FileBytes final : public formats::FieldBytes {
   public:
    explicit FileBytes(OpenFile& f) : f_(f) {}
    int next() override {
      ++looked;
      const int c = std::getc(f_.file);
      if (c == '\n' && f_.previous != '\r') f_.bareLineFeed = true;
      f_.previous = c;
      return c == EOF ? kEndOfBytes : c;
    }
    void giveBack(int c) override {
      std::ungetc(c, f_.file);
      f_.previous = '\r';  // only the byte after a CR is given back
    }
    Nanos looked = 0;

   private:
    OpenFile& f_;
  } in(f);
  // BASIC's strings hold at most 32,767 characters: a longer field is an
  // error, and no file makes the PC hold more than that for a field.
  formats::OptionsField field = formats::readOptionsField(in, kMaxFieldLength);
  charge(cost::kFileByte * in.looked);
  switch (field.status) {
    case formats::OptionsField::Status::Read: break;
    case formats::OptionsField::Status::PastEnd: inputPastEnd(f);
    case formats::OptionsField::Status::TooLong:
      raise(errors::kLineBufferOverflow, "in " + detail::quoted(f.name) + " (a field of more than " +
                                             std::to_string(kMaxFieldLength) + " characters)");
  }
  return std::move(field.text);
}

void writeLine(int number, const std::string& text) {
  checkPoint();
  charge(cost::kCall + cost::kFileByte * static_cast<Nanos>(text.size() + 2));
  OpenFile& f = openSlot(number, Mode::Output);
  // Written line by line so that a full disk is reported at the line that
  // did not fit.
  if (!f.output->append(text + "\r\n")) {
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
  const int fd = f.mode == Mode::Output ? f.output->descriptor() : fileno(f.file);
  if (fstat(fd, &st) != 0) raise(errors::kPathFileAccess, "in " + detail::quoted(f.name));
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
  // The entry goes; a link's target stays.
  if (::unlink(entry.path.c_str()) != 0) raise(errors::kPathFileAccess, detail::quoted(name));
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
ProgramStateHooks openFileHooks() {
  return {[] {
            auto saved = std::make_shared<std::array<OpenFile, 256>>(files);
            files = {};
            return std::shared_ptr<void>(saved);
          },
          [](std::shared_ptr<void> saved) { files = *std::static_pointer_cast<std::array<OpenFile, 256>>(saved); }};
}

}  // namespace pc
