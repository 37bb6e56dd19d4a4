// DOS file numbers 1-255: text input fields, text output lines, byte access.
#include "platform/dos/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

#include "platform/cost_model.h"
#include "platform/errors.h"
#include "platform/dos/file_access.h"
#include "platform/process.h"
#include "platform/vtime.h"

namespace pc {
namespace {

enum class Mode { Closed, Input, Output, Bytes };

struct OpenFile {
  Mode mode = Mode::Closed;
  std::string name;  // as the program gave it, for errors
  std::string path;  // the file it matched
  std::FILE* file = nullptr;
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

// Closes the slot; false when data could not be written out.
bool release(OpenFile& f) {
  const bool ok = std::fclose(f.file) == 0;
  f = OpenFile{};
  return ok;
}

// The existing file a name stands for, or the name itself for a new file.
std::string pathForWriting(const std::string& name) {
  const auto existing = findDosFile(name);
  if (existing && detail::isDirectory(*existing))
    raise(errors::kPathFileAccess, detail::quoted(name) + " is a directory");
  if (existing) return *existing;
  // A new file goes into its directory as DOS matches that name too.
  const std::filesystem::path asked(name);
  if (asked.has_parent_path())
    if (const auto dir = findDosFile(asked.parent_path().string()))
      return (std::filesystem::path(*dir) / asked.filename()).string();
  return name;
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
  detail::FileHandle file = detail::openExisting(name, "rb");
  const std::string path = findDosFile(name).value_or(name);
  open(f, Mode::Input, name, path, file.release());
}

void openTextOutput(const std::string& name, int number) {
  checkPoint();
  charge(cost::kCall + cost::kFileOpen);
  OpenFile& f = freeSlot(number);
  const std::string path = pathForWriting(name);
  // Emptying a file that is open under another number would pull its
  // contents away from under that number.
  if (isOpen(path)) raise(errors::kFileAlreadyOpen, detail::quoted(name));
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) raise(errors::kPathFileAccess, detail::quoted(name));
  open(f, Mode::Output, name, path, file);
}

void closeFile(int number) {
  checkPoint();
  charge(cost::kCall);
  OpenFile& f = openSlot(number, Mode::Closed);
  const std::string name = f.name;
  if (!release(f)) raise(errors::kDiskFull, "in " + detail::quoted(name));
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

  std::string field;
  if (c == '"') {
    for (c = next(); c != '"' && c != EOF; c = next())
      if (c != '\n') field += static_cast<char>(c);
    // Whatever follows the closing quote up to the delimiter is skipped.
    if (c == '"') {
      for (c = next(); c != ',' && c != '\r' && c != EOF; c = next()) {
      }
      if (c == '\r') endOfLine();
    }
  } else {
    for (; c != ',' && c != '\r' && c != EOF; c = next())
      if (c != '\n') field += static_cast<char>(c);
    if (c == '\r') endOfLine();
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.pop_back();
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
  const std::string path = pathForWriting(name);
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (!file && errno == ENOENT) file = std::fopen(path.c_str(), "w+b");  // created empty
  if (!file && errno == EACCES) file = std::fopen(path.c_str(), "rb");   // read-only file
  if (!file) raise(errors::kPathFileAccess, detail::quoted(name));
  open(f, Mode::Bytes, name, path, file);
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
  const auto path = findDosFile(name);
  if (!path) raise(errors::kFileNotFound, detail::quoted(name));
  if (detail::isDirectory(*path)) raise(errors::kPathFileAccess, detail::quoted(name) + " is a directory");
  if (isOpen(*path)) raise(errors::kFileAlreadyOpen, detail::quoted(name));
  if (std::remove(path->c_str()) != 0) raise(errors::kPathFileAccess, detail::quoted(name));
}

// A program's end: every file closed. Lines were flushed as written, so
// nothing is left to fail here.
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
