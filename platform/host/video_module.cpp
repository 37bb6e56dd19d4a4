// Loading the video module: from one folder, fixed by the build (the build
// tree's lib folder, for the build tree's programs) or by the install (the
// install's lib folder, for every other copy), never from beside wherever a
// copy of the game directory sits. Only a file that no one but root or the
// player can have put there is loaded, and only one of this build.
#include "platform/host/video_module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/host/host_error.h"
#include "platform/notes.h"

namespace pc {
namespace {

struct Module {
  VideoOpenEntry open = nullptr;
  VideoOpenNumberedEntry openNumbered = nullptr;
  std::string error;  // why there is none
};

std::string moduleFolder() {
#if defined(PC_BUILD_TREE) && defined(PC_VIDEO_BUILD_MODULE_DIR)
  std::error_code ec;
  const std::string exe = std::filesystem::canonical("/proc/self/exe", ec).string();
  const std::string tree = PC_BUILD_TREE "/";
  if (!ec && exe.compare(0, tree.size(), tree) == 0) return PC_VIDEO_BUILD_MODULE_DIR;
#endif
  return PC_VIDEO_MODULE_DIR;
}

// Owned by root or by this run's user.
bool trustedOwner(const struct stat& st) { return st.st_uid == 0 || st.st_uid == geteuid(); }

// The checks ssh makes of a key's folders: each from the root down owned by
// root or the player and writable by no one else, but for a sticky folder
// (as /tmp), where no one else can rename or replace what is not theirs.
std::string untrustedFolder(const std::filesystem::path& folder) {
  std::filesystem::path at;
  for (const std::filesystem::path& part : folder) {
    at /= part;
    struct stat st {};
    if (::stat(at.c_str(), &st) != 0) return at.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return at.string() + " is not a folder";
    if (!trustedOwner(st)) return at.string() + " belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
      return at.string() + " is writable by others";
  }
  return {};
}

// Every part of the file the loader maps lies inside it: a truncated file
// is refused here, where mapping it would end the run with SIGBUS.
std::string truncation(int fd, off_t size) {
  Elf64_Ehdr header {};
  if (::pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    return "not a shared library";
  const auto inside = [size](std::uint64_t offset, std::uint64_t length) {
    return offset <= static_cast<std::uint64_t>(size) && length <= static_cast<std::uint64_t>(size) - offset;
  };
  if (header.e_phentsize != sizeof(Elf64_Phdr) ||
      !inside(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr)) ||
      !inside(header.e_shoff, std::uint64_t{header.e_shnum} * header.e_shentsize))
    return "it is cut short";
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment {};
    if (::pread(fd, &segment, sizeof segment, static_cast<off_t>(header.e_phoff + i * sizeof segment)) !=
        static_cast<ssize_t>(sizeof segment))
      return "it is cut short";
    if (segment.p_type != PT_NULL && !inside(segment.p_offset, segment.p_filesz)) return "it is cut short";
  }
  return {};
}

// Loads the module; an empty error and the entries, or the reason.
Module load(const std::string& folderName) {
  namespace fs = std::filesystem;
  Module m;
  const std::string named = (fs::path(folderName) / kVideoModuleFile).string();
  std::error_code ec;
  const fs::path folder = fs::canonical(folderName, ec);
  if (ec) {
    m.error = std::string("the video module ") + kVideoModuleFile + " is not installed (looked for " + named + ")";
    return m;
  }
  const fs::path file = folder / kVideoModuleFile;
  if (std::string why = untrustedFolder(folder); !why.empty()) {
    m.error = "the video module " + named + " is not loaded: " + why;
    return m;
  }
  // Opened once, never through a link and never waiting on a FIFO; what is
  // checked is what is loaded.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    m.error = errno == ENOENT ? std::string("the video module ") + kVideoModuleFile +
                                    " is not installed (looked for " + named + ")"
                              : "the video module " + named + " cannot be opened: " + std::strerror(errno);
    return m;
  }
  struct stat st {};
  std::string why;
  if (::fstat(fd, &st) != 0) why = std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) why = "not a regular file";
  else if (!trustedOwner(st)) why = "it belongs to another user";
  else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) why = "it is writable by others";
  else why = truncation(fd, st.st_size);
  if (!why.empty()) {
    ::close(fd);
    m.error = "the video module " + named + " is not loaded: " + why;
    return m;
  }
  const std::string through = "/proc/self/fd/" + std::to_string(fd);
  void* handle = dlopen(through.c_str(), RTLD_NOW | RTLD_LOCAL);
  ::close(fd);
  if (!handle) {
    m.error = "the video module " + named + " cannot be loaded: " + dlerror();
    return m;
  }
  using EntriesEntry = const VideoModuleEntries* (*)();
  auto entriesOf = reinterpret_cast<EntriesEntry>(dlsym(handle, "pc_video_module"));
  const VideoModuleEntries* entries = entriesOf ? entriesOf() : nullptr;
  if (!entries) {
    m.error = "the video module " + named + " is not this program's (it has no version)";
  } else if (entries->size != sizeof(VideoModuleEntries)) {
    m.error = "the video module " + named + " is not this program's (interface size " +
              std::to_string(entries->size) + ", not " + std::to_string(sizeof(VideoModuleEntries)) + ")";
  } else if (!entries->version || std::strcmp(entries->version, PC_VIDEO_INTERFACE) != 0) {
    m.error = "the video module " + named + " is not this program's (version " +
              std::string(entries->version ? entries->version : "none") + ", not " + PC_VIDEO_INTERFACE + ")";
  } else {
    m.open = entries->open;
    m.openNumbered = entries->openNumbered;
  }
  return m;
}

}  // namespace

std::string videoModuleRefusal(const std::string& folder) { return load(folder).error; }

namespace {

// Loaded once a run, at the first video; never unloaded (its writers' code).
const Module& videoModule() {
  static const Module module = load(moduleFolder());
  return module;
}

}  // namespace

std::unique_ptr<VideoOutput> openVideo(const std::string& path, int scale) {
  const Module& module = videoModule();
  if (!module.open) throw HostError("cannot write the video " + path + ": " + module.error, 2);
  char error[1024] = {};
  std::unique_ptr<VideoOutput> video(module.open(path.c_str(), scale, error, sizeof error));
  if (!video) throw HostError(error, 2);
  return video;
}

std::unique_ptr<VideoOutput> openNumberedVideo(const std::string& dir, int scale) {
  const Module& module = videoModule();
  if (!module.openNumbered) {
    hostNote("cannot record a video: " + module.error);
    return nullptr;
  }
  return std::unique_ptr<VideoOutput>(module.openNumbered(dir.c_str(), scale));
}

}  // namespace pc
