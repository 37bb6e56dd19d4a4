// The audio mixer bus: sources render in step with virtual time, the card's
// gains apply, a sink takes 16-bit stereo frames.
#include "platform/sound/audio.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>


namespace pc {
namespace {

// The bus borrows the source and never deletes it, so the source must stay alive until it is
// detached or the audio is reset.
struct Attached {
  AudioSource* source;
  AudioChannel channel;
};

// The limiter at the end of the bus (see audio.h). Both sides share one
// gain, so the stereo image holds.
class Limiter {
 public:
  void process(float& left, float& right) {
    const double peak = std::max(std::fabs(left), std::fabs(right));
    double want = 1.0;
    if (peak > kLimiterThreshold) {
      // The knee: from the threshold up, tanh bends every level under the ceiling.
      constexpr double room = double{kLimiterCeiling} - kLimiterThreshold;
      // At the threshold this gives a gain of 1, so the curve joins without a step. A peak of 1.0
      // comes out at about 0.907, and louder ones approach the ceiling of 0.944.
      want = (kLimiterThreshold + room * std::tanh((peak - kLimiterThreshold) / room)) / peak;
    }
    // Turning down takes effect on the same frame. An equal peak restarts the hold too, so a
    // steady loud tone keeps its gain.
    if (want <= gain_) {
      gain_ = want;
      hold_ = kHoldFrames;
    } else if (hold_ > 0) {
      --hold_;
    } else {
      // The gap to full gain shrinks by a fixed factor each frame. Capping at want keeps a peak
      // that is still loud under the ceiling during the release.
      gain_ = std::min(want, 1.0 - (1.0 - gain_) * kRelease);
      if (1.0 - gain_ < 1e-4) gain_ = 1.0;  // back to exactly as it was, a thousandth of a dB away
    }
    // At unity gain the samples pass through bit for bit and are not counted.
    if (gain_ == 1.0) return;
    ++limited_;
    if (gain_ < kDeepGain) ++deep_;
    left = static_cast<float>(left * gain_);
    right = static_cast<float>(right * gain_);
  }
  std::uint64_t limited() const { return limited_; }
  std::uint64_t deep() const { return deep_; }
  void reset() { *this = Limiter{}; }

 private:
  static constexpr int kHoldFrames = static_cast<int>(kLimiterHoldSeconds * kAudioRate);
  static inline const double kRelease = std::exp(-1.0 / (kLimiterReleaseSeconds * kAudioRate));
  double gain_ = 1.0;
  int hold_ = 0;
  std::uint64_t limited_ = 0;
  std::uint64_t deep_ = 0;
  static inline const double kDeepGain = std::pow(10.0, -3.0 / 20);
};

struct Bus {
  std::vector<Attached> sources;
  // Either the same object as owned or one that the caller keeps alive.
  AudioSink* sink = nullptr;
  std::unique_ptr<AudioSink> owned;  // the host's output
  AudioSink* tap = nullptr;          // a video being rendered
  std::int64_t framesDone = 0;       // frames rendered since power on
  float outLeft = 1.0f;
  float outRight = 1.0f;
  float channelGain[2][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}};
  Limiter limiter;
  bool rendering = false;
};

Bus& bus() {
  static Bus b;
  return b;
}

constexpr int kBlock = 512;

std::int64_t framesAt(Nanos now) {
  constexpr Nanos kSecond = 1000000000;
  // Whole seconds and the remainder are scaled apart to keep the products small in long runs. 1.5
  // s gives 44100 + 22050 = 66150 frames.
  return now / kSecond * kAudioRate + now % kSecond * kAudioRate / kSecond;
}

void renderBlock(int frames, std::vector<float>& mix, std::vector<float>& one, std::vector<std::int16_t>& out) {
  Bus& b = bus();
  std::fill(mix.begin(), mix.begin() + 2 * frames, 0.0f);
  for (const Attached& a : b.sources) {
    // Sources add into the buffer, so it is cleared for each one; otherwise the previous source
    // would be heard twice.
    std::fill(one.begin(), one.begin() + 2 * frames, 0.0f);
    a.source->render(one.data(), frames);
    // The enum value is the row: fm is 0, voice is 1. A new channel needs another row in the
    // table.
    const float* g = b.channelGain[static_cast<int>(a.channel)];
    for (int i = 0; i < frames; ++i) {
      mix[2 * i] += one[2 * i] * g[0];
      mix[2 * i + 1] += one[2 * i + 1] * g[1];
    }
  }
  for (int i = 0; i < frames; ++i) {
    float l = mix[2 * i] * b.outLeft;
    float r = mix[2 * i + 1] * b.outRight;
    b.limiter.process(l, r);
    l = std::clamp(l, -1.0f, 1.0f);
    r = std::clamp(r, -1.0f, 1.0f);
    out[2 * i] = static_cast<std::int16_t>(std::lrint(l * 32767.0f));
    out[2 * i + 1] = static_cast<std::int16_t>(std::lrint(r * 32767.0f));
  }
}

}  // namespace

void attachAudioSource(AudioSource* source, AudioChannel channel) {
  // Detaching first keeps a source in the list once, so attaching it again just changes its
  // channel.
  detachAudioSource(source);
  bus().sources.push_back(Attached{source, channel});
}

void detachAudioSource(AudioSource* source) {
  auto& s = bus().sources;
  s.erase(std::remove_if(s.begin(), s.end(), [&](const Attached& a) { return a.source == source; }), s.end());
}

void setAudioSink(AudioSink* sink) {
  Bus& b = bus();
  // Passing the owned sink itself keeps it; any other sink, or nullptr, destroys it.
  if (b.owned && b.owned.get() != sink) b.owned.reset();
  b.sink = sink;
}

void setAudioOutput(std::unique_ptr<AudioSink> sink) {
  Bus& b = bus();
  b.owned = std::move(sink);
  b.sink = b.owned.get();
}

AudioSink* audioSink() { return bus().sink; }

bool audioOutputAvailable() { return bus().sink != nullptr; }

void setAudioTap(AudioSink* tap) { bus().tap = tap; }

void setOutputGain(float left, float right) {
  bus().outLeft = left;
  bus().outRight = right;
}

void setChannelGain(AudioChannel channel, float left, float right) {
  float* g = bus().channelGain[static_cast<int>(channel)];
  g[0] = left;
  g[1] = right;
}

void advanceAudio(Nanos now) {
  Bus& b = bus();
  if (b.rendering) return;  // a source's own port writes never render again
  const std::int64_t target = framesAt(now);
  if (target <= b.framesDone) return;  // nothing new (a power on resets the count)
  // With sources attached this shortcut is not taken, even without a sink, so their render calls
  // keep pace with virtual time.
  if (b.sources.empty() && !b.tap && (b.sink == nullptr || b.sink->discards())) {
    b.framesDone = target;
    return;
  }
  static std::vector<float> mix(2 * kBlock), one(2 * kBlock);
  static std::vector<std::int16_t> out(2 * kBlock);
  while (b.framesDone < target) {
    // A gap of 1000 frames becomes blocks of 512 and 488, which fit the buffers.
    const int frames = static_cast<int>(std::min<std::int64_t>(target - b.framesDone, kBlock));
    if (b.sources.empty())
      std::fill(out.begin(), out.begin() + 2 * frames, std::int16_t{0});
    else {
      b.rendering = true;
      renderBlock(frames, mix, one, out);
      b.rendering = false;
    }
    // Counted only after rendering, so a source asking for the position meanwhile gets its block's
    // first frame.
    b.framesDone += frames;
    if (b.sink) b.sink->write(out.data(), frames);
    if (b.tap) b.tap->write(out.data(), frames);
  }
}

std::int64_t audioFrameAt(Nanos t) { return framesAt(t); }
std::int64_t audioFramePosition() { return bus().framesDone; }

std::uint64_t limitedFrames() { return bus().limiter.limited(); }
std::uint64_t deeplyLimitedFrames() { return bus().limiter.deep(); }

void resetAudio() {
  Bus& b = bus();
  b.sources.clear();
  b.limiter.reset();
  // Counting starts at the present virtual time, so the next advance does not render the time
  // already past.
  b.framesDone = framesAt(virtualNow());
  b.outLeft = b.outRight = 1.0f;
  for (auto& g : b.channelGain) g[0] = g[1] = 1.0f;
}

}  // namespace pc
