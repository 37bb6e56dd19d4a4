// The video module's entry points (video_module.h): the writer behind a
// C-style factory, so that nothing of FFmpeg crosses into the PC.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/host/run.h"
#include "platform/host/video_writer.h"
#include "platform/notes.h"

// C linkage keeps the names unmangled, so the host's dlsym finds pc_video_module; default
// visibility exports them even where the build hides symbols.
#define PC_VIDEO_ENTRY extern "C" __attribute__((visibility("default")))

PC_VIDEO_ENTRY pc::VideoOutput* pc_video_open(const char* path, int scale, char* error, std::size_t errorSize) {
  try {
    return new pc::VideoRecorder(path, scale);
  } catch (const std::exception& e) {
    // Cut to errorSize - 1 characters if longer; the host throws the text again as a HostError.
    std::snprintf(error, errorSize, "%s", e.what());
  }
  return nullptr;
}

PC_VIDEO_ENTRY pc::VideoOutput* pc_video_open_numbered(const char* dir, int scale) {
  try {
    return pc::startNumberedVideo(dir, scale).release();
  } catch (const std::exception& e) {
    // startNumberedVideo notes a HostError from the recorder's start itself and returns nullptr;
    // other exceptions, such as bad_alloc, end here.
    pc::hostNote(std::string("cannot record a video: ") + e.what());
  }
  return nullptr;
}

PC_VIDEO_ENTRY const pc::VideoModuleEntries* pc_video_module() {
  // Static, because the host reads the table after this returns.
  static const pc::VideoModuleEntries entries{sizeof(pc::VideoModuleEntries), PC_VIDEO_INTERFACE,
                                              pc_video_open, pc_video_open_numbered};
  return &entries;
}
