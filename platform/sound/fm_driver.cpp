#include "platform/sound/fm_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ports.h"
#include "platform/sound/audio.h"
#include "platform/sound/midi_file.h"
#include "platform/vtime.h"

namespace pc::sound {
namespace {

constexpr int kPercussion = 9;  // channel 10
constexpr double kChipClock = 49716.0;  // the chip's sample rate: 14.318 MHz / 288

// First operator of each channel of a bank; its second is 3 above.
constexpr int kOperatorOffset[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

int bankOf(int v) { return v / 9; }
int within(int v) { return v % 9; }
int reg(int v, int base) { return (bankOf(v) << 8) | (base + within(v)); }
int opReg(int v, int op, int base) {  // op 0 or 1 of channel v
  return (bankOf(v) << 8) | (base + kOperatorOffset[within(v)] + 3 * op);
}

// Channel pairs that can make one four-operator voice: 0+3, 1+4, 2+5 of
// each bank; their bits in register 104h are 0-5.
int pairOf(int v) { return within(v) < 6 ? bankOf(v) * 3 + within(v) % 3 : -1; }
int pairFirst(int pair) { return (pair / 3) * 9 + pair % 3; }
int pairSecond(int pair) { return pairFirst(pair) + 3; }

// Which operators reach the output (and so carry the note's loudness).
bool isCarrier(const FmPatch& p, int op) {
  if (!p.fourOp) return op == 1 || (p.connection[0] & 1);
  const int algorithm = (p.connection[0] & 1) | (p.connection[1] & 1) << 1;
  switch (algorithm) {
    case 0: return op == 3;                        // 1-2-3-4
    case 1: return op == 0 || op == 3;             // 1 + 2-3-4
    case 2: return op == 1 || op == 3;             // 1-2 + 3-4
    default: return op == 0 || op == 2 || op == 3;  // 1 + 2-3 + 4
  }
}

// A MIDI value as attenuation in the chip's steps of 0.75 dB: 40 log10 of
// its share of 127, the General MIDI curve for velocity and volume.
int attenuation(int value) {
  static const std::array<int, 128> table = [] {
    std::array<int, 128> t{};
    t[0] = 63;
    for (int i = 1; i < 128; ++i)
      t[i] = std::min(63, static_cast<int>(std::lround(-40.0 * std::log10(i / 127.0) / 0.75)));
    return t;
  }();
  return table[std::clamp(value, 0, 127)];
}

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool readVarLen(const std::vector<std::uint8_t>& d, std::size_t& at, std::size_t end, std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4 && at < end; ++i) {
    const std::uint8_t b = d[at++];
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

struct TimedEvent {
  std::uint64_t tick;
  int track;
  std::size_t order;
  bool tempo;
  std::uint32_t microsPerBeat;
  std::uint8_t status, data1, data2;
};

// Long enough for any tune; later events are cut off there.
constexpr std::int64_t kLongestMicros = std::int64_t{1} << 40;  // about 12 days

}  // namespace

// Nothing is written at the end of the process: the chip and the bus may be
// gone already. Unloading closes the driver first.
FmDriver::~FmDriver() = default;

void FmDriver::syncAudio() { advanceAudio(virtualNow()); }

void FmDriver::write(int r, std::uint8_t value) {
  if (shadow_[r] == value) return;
  shadow_[r] = value;
  const std::uint16_t port = (r & 0x100) ? kFmPorts + 2 : kFmPorts;
  busOut(port, static_cast<std::uint8_t>(r & 0xFF));
  busOut(static_cast<std::uint16_t>(port + 1), value);
}

void FmDriver::open(FmBank bank) {
  close();
  bank_ = std::move(bank);
  shadow_.fill(-1);
  channels_ = {};
  voices_ = {};
  fourOpMask_ = 0;
  write(0x105, 0x01);  // OPL3 mode
  write(0x104, 0x00);  // every channel on its own
  write(0x001, 0x20);  // all waveforms
  write(0x0BD, 0x00);  // no rhythm section: drums are melodic voices
  write(0x008, 0x00);
  for (int v = 0; v < kFmChannels; ++v) {
    write(reg(v, 0xB0), 0x00);
    for (int op = 0; op < 2; ++op) write(opReg(v, op, 0x40), 0x3F);
  }
  open_ = true;
  setFmClient(this);
}

void FmDriver::close() {
  if (!open_) return;
  stop();
  setFmClient(nullptr);
  open_ = false;
}

bool FmDriver::readTune(const std::vector<std::uint8_t>& d) {
  const MidiCheck check = checkMidiFile(d.data(), d.size());
  if (check.length == 0) return false;
  const std::size_t headerLength = be32(&d[4]);
  const int tracks = (d[10] << 8) | d[11];
  const int division = (d[12] << 8) | d[13];
  std::vector<TimedEvent> all;
  std::uint64_t lastTick = 0;
  std::size_t at = 8 + headerLength;
  for (int found = 0; found < tracks && at + 8 <= check.length;) {
    const std::size_t length = be32(&d[at + 4]);
    const std::size_t begin = at + 8, end = begin + length;
    at = end;
    if (std::memcmp(&d[begin - 8], "MTrk", 4) != 0) continue;
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    for (std::size_t p = begin; p < end;) {
      std::uint32_t delta = 0;
      if (!readVarLen(d, p, end, delta) || p >= end) break;
      tick += delta;
      std::uint8_t status = d[p];
      if (status & 0x80) ++p; else status = running;
      if (status == 0xFF) {
        const std::uint8_t type = d[p++];
        std::uint32_t len = 0;
        readVarLen(d, p, end, len);
        if (type == 0x51 && len == 3)
          all.push_back({tick, found, all.size(), true, (std::uint32_t{d[p]} << 16) | (d[p + 1] << 8) | d[p + 2], 0, 0, 0});
        p += len;
        running = 0;
        if (type == 0x2F) break;
      } else if (status == 0xF0 || status == 0xF7) {
        std::uint32_t len = 0;
        readVarLen(d, p, end, len);
        p += len;
        running = 0;
      } else {
        const bool one = (status & 0xE0) == 0xC0;
        const std::uint8_t a = d[p++];
        const std::uint8_t b = one ? 0 : d[p++];
        all.push_back({tick, found, all.size(), false, 0, status, a, b});
        running = status;
      }
    }
    lastTick = std::max(lastTick, tick);
    ++found;
  }
  // One timeline: by tick, then track, then order within the track.
  std::stable_sort(all.begin(), all.end(), [](const TimedEvent& a, const TimedEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
  });
  events_.clear();
  std::uint64_t tickAt = 0;
  std::int64_t micros = 0;
  std::uint64_t remainder = 0;  // micros x division not yet whole
  std::uint32_t tempo = 500000;
  auto advanceTo = [&](std::uint64_t tick) {
    while (tickAt < tick && micros < kLongestMicros) {
      const std::uint64_t step = std::min<std::uint64_t>(tick - tickAt, 1u << 24);
      remainder += step * tempo;
      micros += static_cast<std::int64_t>(remainder / division);
      remainder %= division;
      tickAt += step;
    }
  };
  auto frameOf = [&] { return std::min(micros, kLongestMicros) * kAudioRate / 1000000; };
  for (const TimedEvent& e : all) {
    advanceTo(e.tick);
    if (e.tempo) {
      tempo = e.microsPerBeat;
    } else {
      events_.push_back({frameOf(), e.status, e.data1, e.data2});
    }
  }
  advanceTo(lastTick);
  length_ = frameOf();
  return true;
}

bool FmDriver::play(std::vector<std::uint8_t> midi) {
  stop();
  if (!open_ || !readTune(midi)) return false;
  syncAudio();
  channels_ = {};
  next_ = 0;
  loaded_ = true;
  paused_ = false;
  start_ = audioFramePosition();
  runFmChip();  // the sequencer runs in the chip's rendering
  return true;
}

void FmDriver::stop() {
  syncAudio();
  if (open_) allNotesOff(true);
  events_.clear();
  next_ = 0;
  loaded_ = false;
  paused_ = false;
}

void FmDriver::pause() {
  if (!loaded_ || paused_) return;
  syncAudio();
  pausedAt_ = audioFramePosition() - start_;
  paused_ = true;
  allNotesOff(true);
}

void FmDriver::resume() {
  if (!loaded_ || !paused_) return;
  syncAudio();
  start_ = audioFramePosition() - pausedAt_;
  paused_ = false;
}

bool FmDriver::playing() {
  if (!loaded_) return false;
  if (paused_) return true;
  syncAudio();
  return audioFramePosition() - start_ < length_;
}

int FmDriver::notesOn() const {
  return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.on; }));
}

std::int64_t FmDriver::nextWork(std::int64_t frame) {
  if (!loaded_ || paused_ || next_ >= events_.size()) return kNoFmWork;
  return std::max(frame + 1, start_ + events_[next_].frame);
}

void FmDriver::work(std::int64_t frame) {
  if (!loaded_ || paused_) return;
  while (next_ < events_.size() && start_ + events_[next_].frame <= frame) dispatch(events_[next_++]);
}

void FmDriver::dispatch(const Event& e) {
  const int ch = e.status & 0x0F;
  switch (e.status & 0xF0) {
    case 0x80:
      noteOff(ch, e.data1);
      break;
    case 0x90:
      if (e.data2 == 0)
        noteOff(ch, e.data1);
      else
        noteOn(ch, e.data1, e.data2);
      break;
    case 0xB0:
      controller(ch, e.data1, e.data2);
      break;
    case 0xC0:
      channels_[ch].program = e.data1;
      break;
    case 0xE0:
      channels_[ch].bend = e.data1 | (e.data2 << 7);
      for (int v = 0; v < kFmChannels; ++v)
        if (voices_[v].on && voices_[v].midiChannel == ch) writePitch(v, true);
      break;
    default:
      break;  // aftertouch and the like: not heard on this chip
  }
}

void FmDriver::noteOn(int ch, int note, int velocity) {
  const FmPatch* patch = nullptr;
  int pitch = note;
  if (ch == kPercussion) {
    if (bank_.drum[note]) patch = &*bank_.drum[note];
    if (patch) pitch = patch->note;
  } else {
    patch = melodicPatch(bank_, channels_[ch].program);
    if (patch) pitch = note + patch->transpose;
  }
  if (!patch) return;  // a drum the bank has no patch for stays silent
  // The same note again on its channel takes its voice back.
  for (int v = 0; v < kFmChannels; ++v)
    if (voices_[v].on && voices_[v].midiChannel == ch && voices_[v].note == note) keyOff(v);
  const int v = allocate(*patch);
  Voice& voice = voices_[v];
  if (voice.patch != patch) program(v, *patch);
  voice.midiChannel = ch;
  voice.note = note;
  voice.pitch = std::clamp(pitch, 0, 127);
  voice.velocity = velocity;
  voice.held = false;
  writeLevels(v);
  writePan(v);
  writePitch(v, true);
  voice.on = true;
  voice.age = ++clock_;
}

void FmDriver::noteOff(int ch, int note) {
  for (int v = 0; v < kFmChannels; ++v) {
    Voice& voice = voices_[v];
    if (!voice.on || voice.midiChannel != ch || voice.note != note) continue;
    if (channels_[ch].sustain)
      voice.held = true;
    else
      keyOff(v);
  }
}

void FmDriver::controller(int ch, int number, int value) {
  Channel& c = channels_[ch];
  auto each = [&](auto f) {
    for (int v = 0; v < kFmChannels; ++v)
      if (voices_[v].on && voices_[v].midiChannel == ch) f(v);
  };
  switch (number) {
    case 6:  // data entry: the pitch bend range
      if (c.rpn == 0) c.bendRange = std::min(value, 24);
      break;
    case 7:
      c.volume = value;
      each([&](int v) { writeLevels(v); });
      break;
    case 10:
      c.pan = value;
      each([&](int v) { writePan(v); });
      break;
    case 11:
      c.expression = value;
      each([&](int v) { writeLevels(v); });
      break;
    case 64:
      c.sustain = value >= 64;
      if (!c.sustain) each([&](int v) {
        if (voices_[v].held) keyOff(v);
      });
      break;
    case 100:
      c.rpn = (c.rpn & 0x3F80) | value;
      break;
    case 101:
      c.rpn = (c.rpn & 0x7F) | (value << 7);
      break;
    case 120:  // all sound off
    case 123:  // all notes off
      each([&](int v) { keyOff(v); });
      break;
    case 121:  // reset all controllers
      c.expression = 127;
      c.sustain = false;
      c.bend = 8192;
      c.rpn = 0x3FFF;
      each([&](int v) {
        if (voices_[v].held) keyOff(v);
        else {
          writeLevels(v);
          writePitch(v, true);
        }
      });
      break;
    default:
      break;  // reverb, chorus and the rest: the chip has none
  }
}

void FmDriver::keyOff(int v) {
  Voice& voice = voices_[v];
  if (!voice.on) return;
  voice.on = false;
  voice.held = false;
  voice.age = ++clock_;
  write(reg(v, 0xB0), voice.b0);
}

// Every voice keyed off; `quick` also gives every operator the fastest
// release, so nothing rings on after a pause or a stop.
void FmDriver::allNotesOff(bool quick) {
  for (int v = 0; v < kFmChannels; ++v) {
    if (quick && voices_[v].patch) {
      for (int op = 0; op < 2; ++op) {
        const int r = opReg(v, op, 0x80);
        write(r, static_cast<std::uint8_t>((shadow_[r] < 0 ? 0 : shadow_[r]) | 0x0F));
      }
      voices_[v].patch = nullptr;  // programmed afresh with its next note
    }
    keyOff(v);
  }
  for (Channel& c : channels_) c.sustain = false;
}

void FmDriver::setFourOp(int pair, bool on) {
  const auto bit = static_cast<std::uint8_t>(1 << pair);
  const std::uint8_t mask = on ? (fourOpMask_ | bit) : (fourOpMask_ & ~bit);
  if (mask == fourOpMask_) return;
  fourOpMask_ = mask;
  write(0x104, mask);
  // Both channels change what they are: each is programmed afresh.
  voices_[pairFirst(pair)].patch = nullptr;
  voices_[pairSecond(pair)].patch = nullptr;
}

// A voice for the patch: a silent channel, the one that played this patch
// last and longest ago released first; else the note sounding longest is
// cut off. Two-operator notes keep to the channels that cannot pair up as
// long as they can, leaving the pairs to four-operator patches.
int FmDriver::allocate(const FmPatch& patch) {
  auto score = [&](int v, bool on) {
    // Lower is better: silent before sounding, same patch, then oldest.
    const std::uint64_t busy = on ? 2 : 0;
    const std::uint64_t other = voices_[v].patch == &patch ? 0 : 1;
    return ((busy + other) << 56) | (voices_[v].age & ((std::uint64_t{1} << 56) - 1));
  };
  if (patch.fourOp) {
    int best = -1;
    std::uint64_t bestScore = ~std::uint64_t{0};
    for (int pair = 0; pair < 6; ++pair) {
      const int a = pairFirst(pair), b = pairSecond(pair);
      const bool four = fourOpMask_ & (1 << pair);
      const bool on = voices_[a].on || voices_[b].on;
      std::uint64_t s = score(a, on);
      if (!four) s += std::uint64_t{1} << 56;  // a pair in use as two voices costs a reprogram
      if (s < bestScore) bestScore = s, best = pair;
    }
    const int a = pairFirst(best), b = pairSecond(best);
    keyOff(a);
    keyOff(b);
    setFourOp(best, true);
    return a;
  }
  static constexpr int kOrder[kFmChannels] = {6, 7, 8, 15, 16, 17, 3, 4, 5, 12, 13, 14, 0, 1, 2, 9, 10, 11};
  int best = -1;
  std::uint64_t bestScore = ~std::uint64_t{0};
  for (int v : kOrder) {
    const int pair = pairOf(v);
    const bool inFour = pair >= 0 && (fourOpMask_ & (1 << pair));
    // A four-operator voice's channels count as one, keyed on the first.
    const int owner = inFour ? pairFirst(pair) : v;
    std::uint64_t s = score(owner, voices_[owner].on);
    if (inFour) s += std::uint64_t{1} << 56;
    if (s < bestScore) bestScore = s, best = v;
  }
  const int pair = pairOf(best);
  if (pair >= 0 && (fourOpMask_ & (1 << pair))) {
    keyOff(pairFirst(pair));
    setFourOp(pair, false);
  }
  keyOff(best);
  return best;
}

void FmDriver::program(int v, const FmPatch& patch) {
  const int channelsUsed = patch.fourOp ? 2 : 1;
  for (int half = 0; half < channelsUsed; ++half) {
    const int c = v + 3 * half;
    for (int op = 0; op < 2; ++op) {
      const FmOperator& o = patch.op[2 * half + op];
      write(opReg(c, op, 0x20), o.character);
      write(opReg(c, op, 0x40), o.level);
      write(opReg(c, op, 0x60), o.attackDecay);
      write(opReg(c, op, 0x80), o.sustainRelease);
      write(opReg(c, op, 0xE0), o.wave);
    }
  }
  voices_[v].patch = &patch;
}

void FmDriver::writeLevels(int v) {
  const Voice& voice = voices_[v];
  const FmPatch& p = *voice.patch;
  const Channel& c = channels_[voice.midiChannel];
  const int quieter = attenuation(voice.velocity) + attenuation(c.volume) + attenuation(c.expression);
  for (int op = 0; op < (p.fourOp ? 4 : 2); ++op) {
    const FmOperator& o = p.op[op];
    int level = o.level & 0x3F;
    if (isCarrier(p, op)) level = std::min(63, level + quieter);
    write(opReg(v + 3 * (op / 2), op % 2, 0x40), static_cast<std::uint8_t>((o.level & 0xC0) | level));
  }
}

void FmDriver::writePan(int v) {
  const Voice& voice = voices_[v];
  const FmPatch& p = *voice.patch;
  const int pan = channels_[voice.midiChannel].pan;
  // Left is output A (bit 4), right is B (bit 5); hard pans only, as the
  // chip has no levels between.
  const std::uint8_t sides = pan < 32 ? 0x10 : pan > 96 ? 0x20 : 0x30;
  write(reg(v, 0xC0), static_cast<std::uint8_t>(sides | p.connection[0]));
  if (p.fourOp) write(reg(v + 3, 0xC0), static_cast<std::uint8_t>(sides | p.connection[1]));
}

// F-number and block for the voice's note and its channel's bend: the
// lowest block whose F-number fits ten bits, for the finest steps.
void FmDriver::writePitch(int v, bool keyOn) {
  Voice& voice = voices_[v];
  const Channel& c = channels_[voice.midiChannel];
  const double semitones = voice.pitch + (c.bend - 8192) / 8192.0 * c.bendRange;
  const double hertz = 440.0 * std::exp2((semitones - 69.0) / 12.0);
  int block = 0;
  long fnum = std::lround(hertz * (1 << 20) / kChipClock);
  while (fnum > 1023 && block < 7) {
    ++block;
    fnum = std::lround(hertz * (1 << (20 - block)) / kChipClock);
  }
  fnum = std::clamp(fnum, 0L, 1023L);
  voice.b0 = static_cast<std::uint8_t>((block << 2) | (fnum >> 8));
  write(reg(v, 0xA0), static_cast<std::uint8_t>(fnum & 0xFF));
  write(reg(v, 0xB0), static_cast<std::uint8_t>(voice.b0 | (keyOn ? 0x20 : 0)));
}

}  // namespace pc::sound
