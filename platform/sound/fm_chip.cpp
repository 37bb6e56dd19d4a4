// The OPL3 behind the card's FM ports. Registers go to Nuked's core; the
// timers and the status register are ours, counted on virtual time, because
// programs time the chip against the PC's clock, not against rendered audio.
#include "platform/sound/fm_chip.h"

#include <adplug/nemuopl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/ports.h"
#include "platform/sound/audio.h"
#include "platform/vtime.h"

namespace pc::sound {
namespace {

constexpr Nanos kTimer1Tick = 80000;   // 80 us
constexpr Nanos kTimer2Tick = 320000;  // 320 us

enum : std::uint8_t {
  kStatusIrq = 0x80,
  kStatusTimer1 = 0x40,
  kStatusTimer2 = 0x20,
};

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

class Chip : public AudioSource {
 public:
  Chip() : opl_(kAudioRate) { opl_.init(); }

  std::uint8_t status() {
    const Nanos now = virtualNow();
    t1_.catchUp(now);
    t2_.catchUp(now);
    std::uint8_t s = 0;
    if (t1_.flag) s |= kStatusTimer1;
    if (t2_.flag) s |= kStatusTimer2;
    if (s) s |= kStatusIrq;
    return s;  // bits 0-2 clear: an OPL3, not an OPL2
  }

  void selectRegister(bool highBank, std::uint8_t value) {
    // In OPL2 mode the second bank answers only its mode register.
    address_ = static_cast<std::uint16_t>((highBank && (opl3Mode_ || value == 0x05)) ? 0x100 | value : value);
  }

  void writeData(std::uint8_t value) {
    advanceAudio(virtualNow());  // what sounded before this write is rendered as it was
    // Until a key goes down the chip's output is all zeros: it starts
    // running only then.
    if (keysOn(value)) run();
    const Nanos now = virtualNow();
    switch (address_) {
      case 0x002:
        t1_.catchUp(now);
        t1_.preset = value;
        return;
      case 0x003:
        t2_.catchUp(now);
        t2_.preset = value;
        return;
      case 0x004:
        timerControl(value, now);
        return;
      case 0x105:
        opl3Mode_ = (value & 1) != 0;
        break;
      default:
        break;
    }
    opl_.write(address_, value);
  }

  void setClient(FmClient* client) { client_ = client; }

  void run() {
    if (attached_) return;
    attachAudioSource(this, AudioChannel::fm);
    attached_ = true;
  }

  // A write of the selected register that sounds a note: a channel's key-on
  // bit, or one of the rhythm section's.
  bool keysOn(std::uint8_t value) const {
    const int r = address_ & 0xFF;
    if (r >= 0xB0 && r <= 0xB8) return (value & 0x20) != 0;
    return address_ == 0x0BD && (value & 0x20) && (value & 0x1F);
  }

  void render(float* mix, int frames) override {
    std::int64_t at = audioFramePosition();
    const std::int64_t end = at + frames;
    float* out = mix;
    while (at < end) {
      std::int64_t until = end;
      if (client_) {
        client_->work(at);
        until = std::min(end, client_->nextWork(at));
      }
      const int n = static_cast<int>(until - at);
      generate(out, n);
      out += 2 * n;
      at = until;
    }
  }

 private:
  void timerControl(std::uint8_t value, Nanos now) {
    t1_.catchUp(now);
    t2_.catchUp(now);
    if (value & 0x80) {  // resets both flags; the other bits are not taken
      t1_.flag = t2_.flag = false;
      return;
    }
    auto set = [&](Timer& t, bool mask, bool start) {
      t.masked = mask;
      if (mask) t.flag = false;
      if (start && !t.running) t.loaded = now;
      t.running = start;
    };
    set(t1_, (value & 0x40) != 0, (value & 0x01) != 0);
    set(t2_, (value & 0x20) != 0, (value & 0x02) != 0);
  }

  void generate(float* out, int frames) {
    if (frames <= 0) return;
    samples_.resize(static_cast<std::size_t>(frames) * 2);
    opl_.update(samples_.data(), frames);
    constexpr float kScale = kFmOutputGain / 32768.0f;
    for (std::size_t i = 0; i < samples_.size(); ++i) out[i] += static_cast<float>(samples_[i]) * kScale;
  }

  CNemuopl opl_;
  std::vector<short> samples_;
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

void attachAt(std::uint16_t base) {
  const std::uint16_t last = static_cast<std::uint16_t>(base + 3);
  detachPorts(base, last);
  attachPorts(
      base, last,
      [base](std::uint16_t port) -> std::uint8_t { return port == base ? chip()->status() : 0xFF; },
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
  attachAt(kFmPorts);
  attachAt(kFmCompatPorts);
}

void setFmClient(FmClient* client) {
  if (chip()) chip()->setClient(client);
}

void runFmChip() {
  if (chip()) chip()->run();
}

}  // namespace pc::sound
