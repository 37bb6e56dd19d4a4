// The OPL3 behind the card's FM ports. Registers go to Nuked's core; the
// timers and the status register are ours, counted on virtual time, because
// programs time the chip against the PC's clock, not against rendered audio.
// The core runs at the chip's own rate; libsoxr takes its samples to the
// bus's, and a coupling capacitor's high-pass takes the DC out.
#include "platform/sound/fm_chip.h"

// The core is C, and its header does not say so.
extern "C" {
#include <adplug/nukedopl.h>
}
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/ports.h"
#include "platform/sound/audio.h"
#include "platform/sound/opl_registers.h"
#include "platform/vtime.h"

namespace pc::sound {
namespace {

constexpr Nanos kTimer1Tick = 80000;   // 80 us
constexpr Nanos kTimer2Tick = 320000;  // 320 us

struct Timer {
  Nanos tick = 0;
  std::uint8_t preset = 0;
  bool running = false;
  bool masked = false;
  bool flag = false;
  Nanos loaded = 0;  // when the counter last started from its preset

  Nanos period() const { return (256 - Nanos{preset}) * tick; }
  // Overflows up to `now` raise the flag, which stays until reset.
  void catchUp(Nanos now) {
    if (!running || now < loaded + period()) return;
    loaded += (now - loaded) / period() * period();
    if (!masked) flag = true;
  }
};

// Every operator's envelope at its floor: no note sounds.
bool allEnvelopesOff(const opl3_chip& c) {
  for (const opl3_slot& s : c.slot)
    if (s.eg_out < 0x1FF) return false;
  return true;
}

// The chip's stream at its rate, converted to the bus's: soxr's 20-bit
// quality in its variable-rate engine, though the rate is fixed: it holds
// back half as much as the fixed-rate one, so the FM path's delay is half
// as long. That engine's filter is its own (a passband setting changes
// nothing): flat to 22 kHz, so a chip tone just above 22,050 Hz folds back
// just below it, above hearing; from 23 kHz up nothing folds back.
class Resampler {
 public:
  Resampler() {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_VR);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // one thread: the same result every run
    soxr_ = soxr_create(kFmChipRate, kAudioRate, 2, &error, &io, &quality, &runtime);
    if (error) throw std::runtime_error(std::string("FM resampler: ") + error);
    // soxr gives its output in blocks, holding up to 214 frames back; the
    // output starts this far behind the chip so that it never waits.
    fifo_.assign(2 * kFmLatencyFrames, 0.0f);
  }
  ~Resampler() { soxr_delete(soxr_); }
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  void push(const float* in, std::size_t frames) {
    while (frames > 0) {
      std::size_t used = 0, made = 0;
      out_.resize(2 * (frames + 1024));
      soxr_process(soxr_, in, frames, &used, out_.data(), out_.size() / 2, &made);
      fifo_.insert(fifo_.end(), out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(2 * made));
      in += 2 * used;
      frames -= used;
      if (used == 0 && made == 0) break;
    }
  }
  // The next `frames` output frames; short only if soxr held back more than
  // its blocks ever do (then silence, counted).
  void pull(float* out, std::size_t frames) {
    const std::size_t have = std::min(frames, fifo_.size() / 2);
    std::copy(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(2 * have), out);
    std::fill(out + 2 * have, out + 2 * frames, 0.0f);
    if (have < frames) shortFrames_ += frames - have;
    fifo_.erase(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(2 * have));
  }
  std::uint64_t shortFrames() const { return shortFrames_; }

 private:
  soxr_t soxr_ = nullptr;
  std::vector<float> fifo_;
  std::vector<float> out_;
  std::uint64_t shortFrames_ = 0;
};

// The output's coupling capacitor: a first-order high-pass. Once its input
// is all zeros and what is left has died below any bit, it is exactly zero.
class Coupling {
 public:
  // Its charge (the DC it takes out, x - y) times `share`, both sides.
  void scaleCharge(double share) {
    for (State& s : side_) s.y = s.x - share * (s.x - s.y);
  }
  float step(int side, float x) {
    State& s = side_[side];
    const double y = static_cast<double>(x) - s.x + kPole * s.y;
    s.x = x;
    s.y = y;
    if (std::fabs(y) < kFloor && std::fabs(x) < kFloor) {
      s = State{};
      return 0.0f;
    }
    return static_cast<float>(y);
  }

 private:
  struct State {
    double x = 0, y = 0;
  };
  static constexpr double kFloor = 1e-7;  // some 140 dB below full scale
  static inline const double kPole = std::exp(-2.0 * 3.141592653589793 * kFmCouplingHz / kAudioRate);
  State side_[2];
};

class Chip : public AudioSource {
 public:
  Chip() : opl_(std::make_unique<opl3_chip>()) { OPL3_Reset(opl_.get(), kFmChipRate); }

  std::uint8_t status() {
    const Nanos now = virtualNow();
    t1_.catchUp(now);
    t2_.catchUp(now);
    std::uint8_t s = 0;
    if (t1_.flag) s |= kOplStatusTimer1;
    if (t2_.flag) s |= kOplStatusTimer2;
    if (s) s |= kOplStatusIrq;
    return s;  // bits 0-2 clear: an OPL3, not an OPL2
  }

  void selectRegister(bool highBank, std::uint8_t value) {
    // In OPL2 mode the second bank answers only its mode register.
    const bool second = highBank && (opl3Mode_ || (kOplSecondBank | value) == kOplMode);
    address_ = static_cast<std::uint16_t>(second ? kOplSecondBank | value : value);
  }

  void writeData(std::uint8_t value) {
    advanceAudio(virtualNow());  // what sounded before this write is rendered as it was
    // Until a key goes down the chip's output is all zeros: it starts
    // running only then.
    if (keysOn(value)) run();
    const Nanos now = virtualNow();
    switch (address_) {
      case kOplTimer1:
        t1_.catchUp(now);
        t1_.preset = value;
        return;
      case kOplTimer2:
        t2_.catchUp(now);
        t2_.preset = value;
        return;
      case kOplTimerControl:
        timerControl(value, now);
        return;
      case kOplMode:
        opl3Mode_ = (value & kOplOpl3Mode) != 0;
        break;
      default:
        break;
    }
    OPL3_WriteReg(opl_.get(), address_, value);
  }

  void setClient(FmClient* client) { client_ = client; }

  void run() {
    if (attached_) return;
    attachAudioSource(this, AudioChannel::fm);
    attached_ = true;
    startFrame_ = audioFramePosition();
  }

  std::uint64_t shortFrames() const { return resampler_.shortFrames(); }

  // Every voice has just been cut. The coupling capacitor's charge would
  // otherwise be left as a step at the output when the sound stops, dying
  // away at 3.5 Hz. If the chip is silent by the end of the fastest
  // release, the charge fades with the last voice instead, and the card
  // is silent from then on, without the wait below. The chip runs 232
  // frames ahead of its output, so that is known by the time the cut is
  // heard.
  void discharge() {
    if (!attached_) return;
    cutSample_ = generated_;
    fadeFrom_ = startFrame_ + (generated_ * kAudioRate + kFmChipRate - 1) / kFmChipRate + kFmLatencyFrames;
    discharge_ = Discharge::due;
  }

  // A write of the selected register that sounds a note: a channel's key-on
  // bit, or one of the rhythm section's.
  bool keysOn(std::uint8_t value) const {
    const int r = address_ & 0xFF;
    if (r >= kOplKeyOn && r <= kOplKeyOn + 8) return (value & kOplKeyOnBit) != 0;
    return address_ == kOplRhythm && (value & kOplRhythmOn) && (value & kOplDrums);
  }

  void render(float* mix, int frames) override {
    std::int64_t at = audioFramePosition();
    const std::int64_t end = at + frames;
    while (at < end) {
      std::int64_t until = end;
      if (client_) {
        client_->work(at);
        until = std::min(end, client_->nextWork(at));
      }
      generateUntil(until);
      at = until;
    }
    block_.resize(2 * static_cast<std::size_t>(frames));
    resampler_.pull(block_.data(), static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
      if (discharge_ == Discharge::silent) fadeCharge(end - frames + i);
      mix[2 * i] += coupling_.step(0, block_[2 * i]);
      mix[2 * i + 1] += coupling_.step(1, block_[2 * i + 1]);
    }
  }

 private:
  void timerControl(std::uint8_t value, Nanos now) {
    t1_.catchUp(now);
    t2_.catchUp(now);
    if (value & kOplResetFlags) {
      t1_.flag = t2_.flag = false;
      return;
    }
    auto set = [&](Timer& t, bool mask, bool start) {
      t.masked = mask;
      if (mask) t.flag = false;
      if (start && !t.running) t.loaded = now;
      t.running = start;
    };
    set(t1_, (value & kOplMaskTimer1) != 0, (value & kOplStartTimer1) != 0);
    set(t2_, (value & kOplMaskTimer2) != 0, (value & kOplStartTimer2) != 0);
  }

  // The discharge's share of the charge at output frame `frame`: it falls
  // as the fastest release does (96 dB over kFmDischargeSamples), then is 0.
  void fadeCharge(std::int64_t frame) {
    static const double kStep = std::pow(10.0, -96.0 / 20 / kDischargeFrames);
    const std::int64_t k = frame - fadeFrom_;
    if (k < 0) return;
    if (k + 1 < kDischargeFrames) {
      coupling_.scaleCharge(kStep);
    } else {
      coupling_.scaleCharge(0.0);
      discharge_ = Discharge::none;
    }
  }

  // The chip's samples up to the output frame `frame`, on its own clock
  // (the output's frame n is the chip's sample n x 49,716 / 44,100 from
  // the moment it started), into the resampler.
  void generateUntil(std::int64_t frame) {
    const std::int64_t target = (frame - startFrame_) * kFmChipRate / kAudioRate;
    if (target <= generated_) return;
    const auto n = static_cast<std::size_t>(target - generated_);
    samples_.resize(2 * n);
    constexpr float kScale = kFmOutputGain / 32768.0f;
    for (std::size_t i = 0; i < n; ++i) {
      Bit16s s[2];
      OPL3_Generate(opl_.get(), s);
      // With every envelope at its floor the chip still hums its least
      // step in half of each cycle; after a while of that the card is
      // silent.
      quietSamples_ = allEnvelopesOff(*opl_) ? quietSamples_ + 1 : 0;
      if (discharge_ == Discharge::due && generated_ + static_cast<std::int64_t>(i) == cutSample_ + kFmDischargeSamples) {
        // Silent by the release's end: silent from now on. A voice that
        // sounds on keeps the charge.
        discharge_ = quietSamples_ > 0 ? Discharge::silent : Discharge::none;
        if (quietSamples_ > 0) quietSamples_ = std::max(quietSamples_, kFmQuietSamples);
      }
      const bool silent = quietSamples_ > kFmQuietSamples;
      samples_[2 * i] = silent ? 0.0f : static_cast<float>(s[0]) * kScale;
      samples_[2 * i + 1] = silent ? 0.0f : static_cast<float>(s[1]) * kScale;
    }
    resampler_.push(samples_.data(), n);
    generated_ = target;
  }

  std::unique_ptr<opl3_chip> opl_;
  Resampler resampler_;
  Coupling coupling_;
  std::vector<float> samples_, block_;
  std::int64_t startFrame_ = 0;  // the output frame the chip started at
  std::int64_t generated_ = 0;   // the chip's samples since then
  std::int64_t quietSamples_ = 0;
  static constexpr std::int64_t kDischargeFrames = kFmDischargeSamples * kAudioRate / kFmChipRate;
  // After a cut: waiting for the release's end, then fading the charge.
  enum class Discharge { none, due, silent } discharge_ = Discharge::none;
  std::int64_t cutSample_ = 0;   // the chip's sample of the cut
  std::int64_t fadeFrom_ = 0;    // the output frame where the cut is heard
  std::uint16_t address_ = 0;
  bool opl3Mode_ = false;
  bool attached_ = false;
  Timer t1_{kTimer1Tick};
  Timer t2_{kTimer2Tick};
  FmClient* client_ = nullptr;
};

std::unique_ptr<Chip>& chip() {
  static std::unique_ptr<Chip> c;
  return c;
}

// Ports base+0 to base+3, or base+0 and base+1 only (`sets` 1): a register
// select and a data port for each register set. The chip has one status
// register for both sets; either select port reads it.
void attachAt(std::uint16_t base, int sets) {
  const std::uint16_t last = static_cast<std::uint16_t>(base + 2 * sets - 1);
  detachPorts(base, last);
  attachPorts(
      base, last,
      [base](std::uint16_t port) -> std::uint8_t { return (port - base) % 2 == 0 ? chip()->status() : 0xFF; },
      [base](std::uint16_t port, std::uint8_t value) {
        const int offset = port - base;
        if (offset == 0 || offset == 2)
          chip()->selectRegister(offset == 2, value);
        else
          chip()->writeData(value);
      });
}

}  // namespace

void resetFmChip() {
  if (chip()) detachAudioSource(chip().get());
  chip() = std::make_unique<Chip>();
  attachAt(kFmPorts, 2);
  attachAt(kFmFirstSetPorts, 1);
  attachAt(kFmCompatPorts, 2);
}

void setFmClient(FmClient* client) {
  if (chip()) chip()->setClient(client);
}

void runFmChip() {
  if (chip()) chip()->run();
}

void dischargeFmCoupling() {
  if (chip()) chip()->discharge();
}

std::uint64_t fmResamplerShortFrames() { return chip() ? chip()->shortFrames() : 0; }

}  // namespace pc::sound
