#pragma once
// Where the PC's audio goes: nowhere, a WAV file, or the audio device.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/audio.h"

namespace pc {

// Where a WAV file's bytes go: the host's output writer (output_file.h).
class WavFile {
 public:
  virtual ~WavFile() = default;
  // Appends, all or nothing; false once anything failed (told by the writer).
  virtual bool append(const void* data, std::size_t size) = 0;
  // Overwrites bytes already there (the header), also after a failure.
  virtual void overwrite(std::uint64_t offset, const void* data, std::size_t size) = 0;
  virtual bool failed() const = 0;
  // False for a pipe or terminal: no byte once written can change.
  virtual bool seekable() const { return true; }
  // The file is whole: a file of the sink's own is put in place; the run's
  // reserved output waits for the run's end.
  virtual void finish() = 0;
};
// 16-bit stereo PCM at 44,100 Hz. The header's sizes are brought up to
// date every second of audio and on close, so that a run killed from
// outside leaves a WAV of its true length; to a pipe they stay at the
// streaming maximum, as sox writes them, read as "to the end of the data".
class WavSink : public AudioSink {
 public:
  explicit WavSink(std::unique_ptr<WavFile> file);
  ~WavSink() override;
  void write(const std::int16_t* interleavedStereo, int frames) override;

 private:
  void updateHeader();
  std::unique_ptr<WavFile> file_;
  std::uint32_t dataBytes_ = 0;
  std::uint32_t headerBytes_ = 0;  // the data size the header gives
  std::vector<std::uint8_t> bytes_;
};

// Two sinks at once: the device and a WAV file, a window's run captured.
class TeeSink : public AudioSink {
 public:
  TeeSink(std::unique_ptr<AudioSink> first, std::unique_ptr<AudioSink> second)
      : first_(std::move(first)), second_(std::move(second)) {}
  void write(const std::int16_t* interleavedStereo, int frames) override {
    first_->write(interleavedStereo, frames);
    second_->write(interleavedStereo, frames);
  }

 private:
  std::unique_ptr<AudioSink> first_, second_;
};

// The host's audio device, fed at real pace through a short queue: an empty
// queue plays silence (an underrun) until it has filled again, a full one
// drops its oldest frames. After a second of nothing but silence the device
// sleeps (closed: SDL's audio thread would otherwise go on waking to copy
// silence, paused or not) and wakes at the next sound, which starts as the
// first one did, once the queue has filled.
class DeviceSink : public AudioSink {
 public:
  DeviceSink() = default;
  ~DeviceSink() override;
  bool open();
  void write(const std::int16_t* interleavedStereo, int frames) override;
  std::uint64_t underruns() const { return underruns_.load(); }
  bool asleep() const { return device_ == 0; }

 private:
  static void callback(void* self, std::uint8_t* stream, int length);
  void pull(std::int16_t* out, int frames);
  bool openDevice();
  void sleep();
  std::int64_t silentFrames_ = 0;  // written since the last sound
  bool lost_ = false;              // could not wake: silent from then on

  std::uint32_t device_ = 0;
  bool initialised_ = false;
  std::mutex lock_;
  std::vector<std::int16_t> ring_;  // interleaved frames
  std::size_t readAt_ = 0;          // in frames
  std::size_t queued_ = 0;          // in frames
  bool started_ = false;  // something was written
  bool priming_ = true;   // silent until the queue has filled up again
  std::atomic<std::uint64_t> underruns_{0};
};

std::unique_ptr<AudioSink> openDeviceSink();  // nullptr without a device

}  // namespace pc
