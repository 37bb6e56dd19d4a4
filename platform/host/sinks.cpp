#include "platform/host/sinks.h"

#include "platform/notes.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstring>

namespace pc {
namespace {

constexpr std::size_t kQueueFrames = kAudioRate * 80 / 1000;  // ~80 ms
constexpr int kDeviceFrames = 441;  // 10 ms, a whole number of milliseconds
// The device starts (and starts again after running dry) only once this
// much is queued, so the feed's 70 Hz steps never leave it empty.
constexpr std::size_t kStartFrames = kAudioRate * 45 / 1000;
// Silence written for this long (the queue long played out) puts the
// device to sleep.
constexpr std::int64_t kSleepAfterFrames = kAudioRate;

// ALSA prints its own lines for every card it fails to find; the PC says in
// one line of its own that there is no audio device.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void putLe(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void header(std::uint8_t (&h)[44], std::uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  putLe(h + 4, 36 + dataBytes, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  putLe(h + 16, 16, 4);
  putLe(h + 20, 1, 2);  // PCM
  putLe(h + 22, 2, 2);  // stereo
  putLe(h + 24, kAudioRate, 4);
  putLe(h + 28, kAudioRate * 4, 4);
  putLe(h + 32, 4, 2);
  putLe(h + 34, 16, 2);
  std::memcpy(h + 36, "data", 4);
  putLe(h + 40, dataBytes, 4);
}

constexpr std::uint32_t kBytesPerSecond = kAudioRate * 4;

}  // namespace

// The data size of a WAV whose length is not known when its header goes out.
constexpr std::uint32_t kStreamingDataBytes = 0xFFFFFFFFu - 36;

WavSink::WavSink(std::unique_ptr<WavFile> file) : file_(std::move(file)) {
  std::uint8_t h[44] = {};
  header(h, file_->seekable() ? 0 : kStreamingDataBytes);
  file_->append(h, sizeof h);
}

void WavSink::updateHeader() {
  if (!file_->seekable()) return;
  std::uint8_t h[44] = {};
  header(h, dataBytes_);
  file_->overwrite(0, h, sizeof h);
  headerBytes_ = dataBytes_;
}

WavSink::~WavSink() {
  updateHeader();
  file_->finish();
}

void WavSink::write(const std::int16_t* interleavedStereo, int frames) {
  if (file_->failed()) return;
  // Little-endian samples whatever the host.
  bytes_.resize(static_cast<std::size_t>(frames) * 4);
  for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * 2; ++i)
    putLe(&bytes_[2 * i], static_cast<std::uint16_t>(interleavedStereo[i]), 2);
  if (dataBytes_ > 0xFFFFFFFFu - 44 - bytes_.size()) return;  // the format's 4 GiB limit
  // A failed write is undone whole: the header stays true to what is kept.
  if (file_->append(bytes_.data(), bytes_.size())) dataBytes_ += static_cast<std::uint32_t>(bytes_.size());
  if (dataBytes_ - headerBytes_ >= kBytesPerSecond || file_->failed()) updateHeader();
}

DeviceSink::~DeviceSink() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool DeviceSink::open() {
  snd_lib_error_set_handler(&quietAlsa);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  initialised_ = true;
  ring_.assign(kQueueFrames * 2, 0);
  return openDevice();
}

bool DeviceSink::openDevice() {
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kDeviceFrames;
  want.callback = &DeviceSink::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) return false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void DeviceSink::sleep() {
  SDL_CloseAudioDevice(device_);  // waits for the audio thread: not under the lock
  device_ = 0;
  std::lock_guard<std::mutex> guard(lock_);
  readAt_ = queued_ = 0;
  priming_ = true;
}

void DeviceSink::write(const std::int16_t* interleavedStereo, int frames) {
  const bool silent = std::all_of(interleavedStereo, interleavedStereo + 2 * frames,
                                  [](std::int16_t sample) { return sample == 0; });
  if (silent) {
    silentFrames_ += frames;
    if (device_ == 0) return;  // asleep: silence is not queued
    if (silentFrames_ >= kSleepAfterFrames) return sleep();
  } else {
    silentFrames_ = 0;
    if (lost_) return;
    if (device_ == 0 && !openDevice()) {
      hostNote(std::string("the audio device did not open again (") + SDL_GetError() + "); the game runs silent");
      lost_ = true;
      return;
    }
  }
  std::lock_guard<std::mutex> guard(lock_);
  for (int i = 0; i < frames; ++i) {
    if (queued_ == kQueueFrames) {  // full: the oldest frame goes
      readAt_ = (readAt_ + 1) % kQueueFrames;
      --queued_;
    }
    const std::size_t at = (readAt_ + queued_) % kQueueFrames;
    ring_[2 * at] = interleavedStereo[2 * i];
    ring_[2 * at + 1] = interleavedStereo[2 * i + 1];
    ++queued_;
  }
  started_ = true;
}

void DeviceSink::pull(std::int16_t* out, int frames) {
  std::lock_guard<std::mutex> guard(lock_);
  if (priming_ && queued_ >= kStartFrames) priming_ = false;
  int i = 0;
  for (; !priming_ && i < frames && queued_ > 0; ++i) {
    out[2 * i] = ring_[2 * readAt_];
    out[2 * i + 1] = ring_[2 * readAt_ + 1];
    readAt_ = (readAt_ + 1) % kQueueFrames;
    --queued_;
  }
  if (i < frames) {
    std::memset(out + 2 * i, 0, static_cast<std::size_t>(frames - i) * 4);
    if (started_ && !priming_) underruns_.fetch_add(1);
    priming_ = true;
  }
}

void DeviceSink::callback(void* self, std::uint8_t* stream, int length) {
  static_cast<DeviceSink*>(self)->pull(reinterpret_cast<std::int16_t*>(stream), length / 4);
}

std::unique_ptr<AudioSink> openDeviceSink() {
  auto sink = std::make_unique<DeviceSink>();
  if (!sink->open()) {
    hostNoteOnce("audio", std::string("no audio device (") + SDL_GetError() + "); the game runs silent");
    return nullptr;
  }
  return sink;
}

}  // namespace pc
