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

namespace pc::sound {

class NullSink : public AudioSink {
 public:
  void write(const std::int16_t*, int) override {}
};

// 16-bit stereo PCM at 44,100 Hz; the header's sizes are set on close.
class WavSink : public AudioSink {
 public:
  explicit WavSink(std::FILE* file) : file_(file) {}
  ~WavSink() override;
  void write(const std::int16_t* interleavedStereo, int frames) override;

 private:
  std::FILE* file_;
  std::uint32_t dataBytes_ = 0;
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

std::unique_ptr<AudioSink> openWavSink(const std::string& path);  // nullptr when it cannot be created
std::unique_ptr<AudioSink> openDeviceSink();                      // nullptr without a device

}  // namespace pc::sound
