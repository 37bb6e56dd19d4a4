#pragma once
// The PC's audio path: sources (the synthesizer of a resident driver) render
// in step with virtual time; the card's mixer sets the gain; a sink (the
// host's audio device or WAV file, or nothing) takes the result.
#include <cstdint>
#include <memory>

#include "platform/vtime.h"

namespace pc {

inline constexpr int kAudioRate = 44100;

// The card's output bus ends in a peak limiter: below its threshold every
// sample passes as it is; a louder peak is bent, with a soft knee, under the
// ceiling at once (no look-ahead, so no delay), and the gain then comes back
// after a hold over the release time. No sample ever reaches full scale.
inline constexpr float kLimiterThreshold = 0.7079458f;  // -3 dBFS
inline constexpr float kLimiterCeiling = 0.9440609f;    // -0.5 dBFS
inline constexpr double kLimiterHoldSeconds = 0.005;
inline constexpr double kLimiterReleaseSeconds = 0.2;

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Adds `frames` stereo frames (interleaved floats, -1..1) into `mix`.
  virtual void render(float* mix, int frames) = 0;
};

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void write(const std::int16_t* interleavedStereo, int frames) = 0;
  // A sink that throws every frame away: with no source and no tap, nothing
  // is rendered for it.
  virtual bool discards() const { return false; }
};

// An output that is there and takes nothing (a headless run without --wav).
class NullSink : public AudioSink {
 public:
  void write(const std::int16_t*, int) override {}
  bool discards() const override { return true; }
};

// Which mixer input a source is heard through (its level on the card).
enum class AudioChannel { fm, voice };

void attachAudioSource(AudioSource* source, AudioChannel channel = AudioChannel::fm);
void detachAudioSource(AudioSource* source);
void setAudioSink(AudioSink* sink);  // nullptr: no output
// The host's output: a sink the bus keeps until another one is set.
void setAudioOutput(std::unique_ptr<AudioSink> sink);
AudioSink* audioSink();
bool audioOutputAvailable();         // a sink is attached
// A second taker of every frame the output gets (a video being rendered);
// nullptr: none. It never counts as an output.
void setAudioTap(AudioSink* tap);
void setOutputGain(float left, float right);
void setChannelGain(AudioChannel channel, float left, float right);

// Renders audio up to virtual time `now` into the sink (called at refreshes).
void advanceAudio(Nanos now);
// The frame of virtual time `t`, and the first frame not yet rendered (while
// a source renders: the first frame of its block).
std::int64_t audioFrameAt(Nanos t);
std::int64_t audioFramePosition();

// Frames the limiter has turned down since power on (its gain below 1).
std::uint64_t limitedFrames();
// Of those, the frames turned down by more than 3 dB: the limiter working
// hard, which a balanced output does seldom.
std::uint64_t deeplyLimitedFrames();
// Power on: no sources, nothing rendered yet (the output stays open).
void resetAudio();

}  // namespace pc
