#pragma once
// Videos are written by a module of their own, loaded at the first video
// of a run: a game that makes none maps none of FFmpeg's libraries.
#include <cstddef>
#include <memory>
#include <string>

namespace pc {

// A run being rendered to a video file (video_writer.h says how).
class VideoOutput {
 public:
  virtual ~VideoOutput() = default;
  // At each refresh: the frames due, up to this refresh's.
  virtual void refresh() = 0;
  // Writes what is left and closes the file; false (with a message on
  // standard error) when the video could not be written in full. `say`:
  // a line on standard error when it was.
  virtual bool finish(bool say = false) = 0;
  virtual const std::string& path() const = 0;
};

// A video into PATH from the current refresh. Throws HostError (status 2)
// when the file cannot be made or the module is missing.
std::unique_ptr<VideoOutput> openVideo(const std::string& path, int scale);

// A video into DIR/video-NNNN.mp4 (the first free number), with a line on
// standard error; nullptr (and the reason there) when it cannot start.
std::unique_ptr<VideoOutput> openNumberedVideo(const std::string& dir, int scale);

// Why the module in FOLDER is not loaded, or "" when it is (the checks of
// the folder, the file and its interface the first video makes).
std::string videoModuleRefusal(const std::string& folder);

// The module's file and its entry points. The first returns nullptr with
// the reason in `error`; the second says its own on standard error.
inline constexpr const char* kVideoModuleFile = "pc-video.so";
extern "C" {
using VideoOpenEntry = VideoOutput* (*)(const char* path, int scale, char* error, std::size_t errorSize);
using VideoOpenNumberedEntry = VideoOutput* (*)(const char* dir, int scale);
}

// What the module exports as `pc_video_module`: its interface's size and
// version first, so that a module of another build is refused before any
// of its entries is called.
struct VideoModuleEntries {
  std::size_t size;     // sizeof(VideoModuleEntries) where it was built
  const char* version;  // the interface's version where it was built (the build sets it)
  VideoOpenEntry open;
  VideoOpenNumberedEntry openNumbered;
};
}  // namespace pc
