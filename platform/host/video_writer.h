#pragma once
// Rendering a run to a video file through FFmpeg's libraries: the screen as
// shown at every virtual refresh (70 frames a second), nearest-neighbour
// scaled to 4:3, and the PC's audio (the samples a WAV would get).
//   .mp4: H.264 and AAC, for sharing;  .mkv: FFV1 and FLAC, lossless.
#include <memory>
#include <string>

namespace pc {

class OutputFile;

class VideoRecorder {
 public:
  // Starts at the current refresh; frames are 320*scale x 240*scale.
  // Throws HostError (status 2) when the file cannot be made.
  // The run's reserved output of that name (RunOutputs), else one of its own.
  VideoRecorder(const std::string& path, int scale);
  VideoRecorder(std::unique_ptr<OutputFile> file, int scale);
  ~VideoRecorder();
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;
  // At each refresh: the frames due, up to this refresh's.
  void refresh();
  // Writes what is left and puts the file in place; false (with a message
  // on standard error) when the video could not be written in full. `say`:
  // a line on standard error when it was.
  bool finish(bool say = false);
  const std::string& path() const;

 private:
  struct Encoder;
  std::unique_ptr<Encoder> encoder_;
};

// A video from now into DIR/video-NNNN.mp4, the first free number (taken
// at once, so that two windows sharing the folder never pick one name),
// with a line on standard error; nullptr (and the reason there) when it
// cannot start.
std::unique_ptr<VideoRecorder> startNumberedVideo(const std::string& dir, int scale);

}  // namespace pc
