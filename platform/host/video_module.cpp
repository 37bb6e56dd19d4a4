// Loading the video module: next to the executable (as the launcher puts
// it into a player's game directory, hidden from DOS), in the lib directory
// beside the executable's (the build tree), or in the install's.
#include "platform/host/video_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <vector>

#include "platform/host/run.h"
#include "platform/notes.h"

namespace pc {
namespace {

struct Module {
  VideoOpenEntry open = nullptr;
  VideoOpenNumberedEntry openNumbered = nullptr;
  std::string error;  // why there is none
};

std::vector<std::filesystem::path> moduleCandidates() {
  namespace fs = std::filesystem;
  std::vector<fs::path> found;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    found.push_back(exe.parent_path() / kVideoModuleFile);
    found.push_back(exe.parent_path() / ("." + std::string(kVideoModuleFile)));
    found.push_back(exe.parent_path().parent_path() / "lib" / "nebula-run" / kVideoModuleFile);
#ifdef PC_VIDEO_MODULE_FROM_PROGRAM
    // The installed executable (libexec/nebula-run/pc): the install's lib folder.
    if (exe.filename() == "pc") found.push_back(exe.parent_path() / PC_VIDEO_MODULE_FROM_PROGRAM / kVideoModuleFile);
#endif
  }
#ifdef PC_VIDEO_MODULE_DIR
  found.push_back(fs::path(PC_VIDEO_MODULE_DIR) / kVideoModuleFile);
#endif
  return found;
}

// Loaded once a run, at the first video; never unloaded (its writers' code).
const Module& videoModule() {
  static const Module module = [] {
    Module m;
    std::string tried;
    for (const std::filesystem::path& candidate : moduleCandidates()) {
      std::error_code ec;
      if (!std::filesystem::exists(candidate, ec)) {
        tried += (tried.empty() ? "" : ", ") + candidate.string();
        continue;
      }
      void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) {
        m.error = "the video module cannot be loaded: " + std::string(dlerror());
        return m;
      }
      m.open = reinterpret_cast<VideoOpenEntry>(dlsym(handle, "pc_video_open"));
      m.openNumbered = reinterpret_cast<VideoOpenNumberedEntry>(dlsym(handle, "pc_video_open_numbered"));
      if (!m.open || !m.openNumbered) {
        m.open = nullptr;
        m.openNumbered = nullptr;
        m.error = "the video module " + candidate.string() + " is not this program's";
      }
      return m;
    }
    m.error = std::string("the video module ") + kVideoModuleFile + " is not installed (looked for " + tried + ")";
    return m;
  }();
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
