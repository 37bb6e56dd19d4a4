#include "platform/sound/fm_driver.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "formats/midi_file.h"
#include "platform/ports.h"
#include "platform/sound/audio.h"
#include "platform/sound/opl_registers.h"
#include "platform/vtime.h"

namespace pc::sound {
namespace {


// First operator of each channel of a bank; its second is 3 above.
constexpr int kOperatorOffset[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

int bankOf(int v) { return v / 9; }
int within(int v) { return v % 9; }
int reg(int v, int base) { return bankOf(v) * kOplSecondBank + base + within(v); }
int opReg(int v, int op, int base) {  // op 0 or 1 of channel v
  return bankOf(v) * kOplSecondBank + base + kOperatorOffset[within(v)] + 3 * op;
}

// Channel pairs that can make one four-operator voice: 0+3, 1+4, 2+5 of
// each bank; their bits in kOplFourOp are 0-5.
int pairOf(int v) { return within(v) < 6 ? bankOf(v) * 3 + within(v) % 3 : -1; }
int pairFirst(int pair) { return (pair / 3) * 9 + pair % 3; }
int pairSecond(int pair) { return pairFirst(pair) + 3; }

// Which operators reach the output (and so carry the note's loudness).
bool isCarrier(const formats::FmPatch& p, int op) {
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
    t[0] = kOplMaxAttenuation;
    for (int i = 1; i < 128; ++i)
      t[i] = std::min(kOplMaxAttenuation, static_cast<int>(std::lround(-40.0 * std::log10(i / 127.0) / 0.75)));
    return t;
  }();
  return table[std::clamp(value, 0, 127)];
}

// Drum notes that end one another, as one instrument played two ways does
// (a hi-hat closing over its own ring): General MIDI kits' exclusive classes.
// 0: a drum of its own.
int exclusiveGroup(int note) {
  switch (note) {
    case 42: case 44: case 46: return 1;  // closed, pedal and open hi-hat
    case 73: case 74: return 2;           // short and long guiro
    case 78: case 79: return 3;           // mute and open cuica
    case 80: case 81: return 4;           // mute and open triangle
    case 71: case 72: return 5;           // short and long whistle
    case 86: case 87: return 6;           // mute and open surdo
    default: return 0;
  }
}

}  // namespace

// Nothing is written at the end of the process: the chip and the bus may be
// gone already. Unloading closes the driver first.
FmDriver::~FmDriver() = default;

void FmDriver::syncAudio() { advanceAudio(virtualNow()); }

void FmDriver::write(int r, std::uint8_t value) {
  if (shadow_[r] == value) return;
  shadow_[r] = value;
  const std::uint16_t port = (r & kOplSecondBank) ? kFmPorts + 2 : kFmPorts;
  busOut(port, static_cast<std::uint8_t>(r & 0xFF));
  busOut(static_cast<std::uint16_t>(port + 1), value);
}

void FmDriver::open(formats::FmBank bank) {
  close();
  bank_ = std::move(bank);
  attachOutput();
}

void FmDriver::attachOutput() {
  close();
  shadow_.fill(-1);
  channels_ = {};
  voices_ = {};
  fourOpMask_ = 0;
  write(kOplMode, kOplOpl3Mode);
  write(kOplFourOp, 0x00);  // every channel on its own
  write(kOplWaveformEnable, kOplAllWaveforms);
  write(kOplRhythm, 0x00);  // no rhythm section: drums are melodic voices
  write(kOplNoteSelect, 0x00);
  for (int v = 0; v < kFmChannels; ++v) {
    write(reg(v, kOplKeyOn), 0x00);
    for (int op = 0; op < 2; ++op) write(opReg(v, op, kOplLevel), kOplAttenuation);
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

bool FmDriver::load(std::vector<std::uint8_t> midi) {
  std::optional<MidiTimeline> timeline = readMidiTimeline(midi);
  if (!timeline) return false;
  stop();
  events_ = std::move(timeline->events);
  length_ = timeline->length;
  read_ = true;
  return true;
}

bool FmDriver::play() {
  if (!open_ || !read_) return false;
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
  if (open_) allNotesOff();
  events_.clear();
  next_ = 0;
  read_ = false;
  loaded_ = false;
  paused_ = false;
}

void FmDriver::pause() {
  if (!loaded_ || paused_) return;
  syncAudio();
  pausedAt_ = audioFramePosition() - start_;
  paused_ = true;
  allNotesOff();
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
  const int ch = formats::midiChannel(e.status);
  switch (formats::midiMessage(e.status)) {
    case formats::kMidiNoteOff:
      noteOff(ch, e.data1);
      break;
    case formats::kMidiNoteOn:
      if (e.data2 == 0)
        noteOff(ch, e.data1);
      else
        noteOn(ch, e.data1, e.data2);
      break;
    case formats::kMidiController:
      controller(ch, e.data1, e.data2);
      break;
    case formats::kMidiProgram:
      channels_[ch].program = e.data1;
      break;
    case formats::kMidiPitchBend:
      channels_[ch].bend = e.data1 | (e.data2 << 7);
      for (int v = 0; v < kFmChannels; ++v)
        if (voices_[v].on && voices_[v].midiChannel == ch) writePitch(v, true);
      break;
    default:
      break;  // aftertouch and the like: not heard on this chip
  }
}

void FmDriver::noteOn(int ch, int note, int velocity) {
  const formats::FmPatch* patch = nullptr;
  int pitch = note;
  if (ch == formats::kMidiPercussionChannel) {
    if (bank_.drum[note]) patch = &*bank_.drum[note];
    if (patch) pitch = patch->note;
  } else {
    patch = formats::melodicPatch(bank_, channels_[ch].program);
    if (patch) pitch = note + patch->transpose;
  }
  if (!patch) return;  // a drum the bank has no patch for stays silent
  if (ch == formats::kMidiPercussionChannel && exclusiveGroup(note) != 0)
    for (int v = 0; v < kFmChannels; ++v)
      if (voices_[v].midiChannel == ch && voices_[v].patch && exclusiveGroup(voices_[v].note) == exclusiveGroup(note))
        cut(v);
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
    case formats::kMidiDataEntry:
      if (c.rpn == formats::kMidiRpnBendRange) c.bendRange = std::min(value, 24);
      break;
    case formats::kMidiVolume:
      c.volume = value;
      each([&](int v) { writeLevels(v); });
      break;
    case formats::kMidiPan:
      c.pan = value;
      each([&](int v) { writePan(v); });
      break;
    case formats::kMidiExpression:
      c.expression = value;
      each([&](int v) { writeLevels(v); });
      break;
    case formats::kMidiSustain:
      c.sustain = value >= 64;
      if (!c.sustain) each([&](int v) {
        if (voices_[v].held) keyOff(v);
      });
      break;
    case formats::kMidiRpnLow:
      c.rpn = (c.rpn & 0x3F80) | value;
      break;
    case formats::kMidiRpnHigh:
      c.rpn = (c.rpn & 0x7F) | (value << 7);
      break;
    case formats::kMidiAllSoundOff:  // at once, whatever the releases
      for (int v = 0; v < kFmChannels; ++v)
        if (voices_[v].midiChannel == ch && voices_[v].patch) cut(v);
      dischargeFmCoupling();  // if that was the last voice sounding
      break;
    case formats::kMidiAllNotesOff:  // as note offs: the pedal still holds what it holds
      each([&](int v) {
        if (c.sustain)
          voices_[v].held = true;
        else
          keyOff(v);
      });
      break;
    case formats::kMidiResetControllers:
      c.expression = 127;
      c.sustain = false;
      c.bend = formats::kMidiBendCentre;
      c.rpn = formats::kMidiRpnNone;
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
  write(reg(v, kOplKeyOn), voice.b0);
}

// Keyed off with the fastest release on every operator of its patch, both
// channels of a four-operator voice, so it is silent within a millisecond
// even after its key off. Its next note programs it afresh.
void FmDriver::cut(int v) {
  const formats::FmPatch* patch = voices_[v].patch;
  if (patch) {
    for (int half = 0; half < (patch->fourOp ? 2 : 1); ++half)
      for (int op = 0; op < 2; ++op) {
        const int r = opReg(v + 3 * half, op, kOplSustainRelease);
        write(r, static_cast<std::uint8_t>((shadow_[r] < 0 ? 0 : shadow_[r]) | kOplFastestRelease));
      }
    voices_[v].patch = nullptr;
  }
  keyOff(v);
}

// Every voice cut, so nothing rings on after a pause or a stop.
void FmDriver::allNotesOff() {
  for (int v = 0; v < kFmChannels; ++v) cut(v);
  for (Channel& c : channels_) c.sustain = false;
  dischargeFmCoupling();
}

void FmDriver::setFourOp(int pair, bool on) {
  const auto bit = static_cast<std::uint8_t>(1 << pair);
  const std::uint8_t mask = on ? (fourOpMask_ | bit) : (fourOpMask_ & ~bit);
  if (mask == fourOpMask_) return;
  fourOpMask_ = mask;
  write(kOplFourOp, mask);
  // Both channels change what they are: each is programmed afresh.
  voices_[pairFirst(pair)].patch = nullptr;
  voices_[pairSecond(pair)].patch = nullptr;
}

// A voice for the patch: a silent channel, the one that played this patch
// last and longest ago released first; else the note sounding longest is
// cut off. Two-operator notes keep to the channels that cannot pair up as
// long as they can, leaving the pairs to four-operator patches.
int FmDriver::allocate(const formats::FmPatch& patch) {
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

void FmDriver::program(int v, const formats::FmPatch& patch) {
  const int channelsUsed = patch.fourOp ? 2 : 1;
  for (int half = 0; half < channelsUsed; ++half) {
    const int c = v + 3 * half;
    for (int op = 0; op < 2; ++op) {
      const formats::FmOperator& o = patch.op[2 * half + op];
      write(opReg(c, op, kOplCharacter), o.character);
      write(opReg(c, op, kOplLevel), o.level);
      write(opReg(c, op, kOplAttackDecay), o.attackDecay);
      write(opReg(c, op, kOplSustainRelease), o.sustainRelease);
      write(opReg(c, op, kOplWaveform), o.wave);
    }
  }
  voices_[v].patch = &patch;
}

void FmDriver::writeLevels(int v) {
  const Voice& voice = voices_[v];
  const formats::FmPatch& p = *voice.patch;
  const Channel& c = channels_[voice.midiChannel];
  const int quieter = attenuation(voice.velocity) + attenuation(c.volume) + attenuation(c.expression);
  for (int op = 0; op < (p.fourOp ? 4 : 2); ++op) {
    const formats::FmOperator& o = p.op[op];
    int level = o.level & kOplAttenuation;
    if (isCarrier(p, op)) level = std::min(kOplMaxAttenuation, level + quieter);
    write(opReg(v + 3 * (op / 2), op % 2, kOplLevel), static_cast<std::uint8_t>((o.level & kOplKeyScale) | level));
  }
}

void FmDriver::writePan(int v) {
  const Voice& voice = voices_[v];
  const formats::FmPatch& p = *voice.patch;
  const int pan = channels_[voice.midiChannel].pan;
  // Hard pans only, as the chip has no levels between.
  const std::uint8_t sides = pan < 32 ? kOplOutputA : pan > 96 ? kOplOutputB : kOplOutputA | kOplOutputB;
  write(reg(v, kOplConnection), static_cast<std::uint8_t>(sides | p.connection[0]));
  if (p.fourOp) write(reg(v + 3, kOplConnection), static_cast<std::uint8_t>(sides | p.connection[1]));
}

// F-number and block for the voice's note and its channel's bend: the
// lowest block whose F-number fits ten bits, for the finest steps.
void FmDriver::writePitch(int v, bool keyOn) {
  Voice& voice = voices_[v];
  const Channel& c = channels_[voice.midiChannel];
  const double semitones = voice.pitch + (c.bend - formats::kMidiBendCentre) / double{formats::kMidiBendCentre} * c.bendRange;
  const double hertz = 440.0 * std::exp2((semitones - 69.0) / 12.0);
  int block = 0;
  long fnum = std::lround(hertz * (1 << 20) / kFmChipRate);
  while (fnum > kOplMaxFNumber && block < kOplMaxBlock) {
    ++block;
    fnum = std::lround(hertz * (1 << (20 - block)) / kFmChipRate);
  }
  fnum = std::clamp(fnum, 0L, long{kOplMaxFNumber});
  voice.b0 = static_cast<std::uint8_t>((block << 2) | (fnum >> 8));
  write(reg(v, kOplFrequency), static_cast<std::uint8_t>(fnum & 0xFF));
  write(reg(v, kOplKeyOn), static_cast<std::uint8_t>(voice.b0 | (keyOn ? kOplKeyOnBit : 0)));
}

}  // namespace pc::sound
