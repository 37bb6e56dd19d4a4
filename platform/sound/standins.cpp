// The resident MIDI driver and the pause-and-resume driver, as real memory
// sees them (named segments, entry code at their vectors), with the
// synthesizer behind their functions.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "formats/fm_bank.h"
#include "platform/dos/files.h"
#include "platform/dos/realmem.h"
#include "platform/sound/card.h"
#include "platform/driver_functions.h"
#include "platform/sound/driver_images.h"
#include "platform/sound/fm_driver.h"
#include "platform/sound/midi_player.h"
#include "platform/sound/synth.h"

namespace pc::sound {
namespace {

// Block sizes and layout of the two resident parts.
constexpr std::uint16_t kMidiParagraphs = 0x20;
constexpr std::uint16_t kMidiEntry = 0x0100;
constexpr std::uint16_t kSimParagraphs = 0x30;
constexpr std::uint16_t kSimName = 0x0103;
constexpr std::uint16_t kSimEntry = 0x0200;

// Answers of the start function other than 0.
constexpr std::uint16_t kNoTune = 1;
constexpr std::uint16_t kCorruptTune = 2;
constexpr std::uint16_t kSynthFailed = 3;

// The bank file of the game directory, whole and checked.
std::optional<formats::FmBank> readFmBank(std::string& problem) {
  constexpr std::uintmax_t kLargest = 64 * 1024;
  const std::optional<std::string> path = findDosFile(formats::kFmBankFile);
  std::error_code ec;
  if (!path || !std::filesystem::is_regular_file(*path, ec)) return problem = "no instrument bank " + std::string(formats::kFmBankFile), std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(*path, ec);
  if (ec || size > kLargest) return problem = std::string(formats::kFmBankFile) + " is not an instrument bank", std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    return problem = std::string(formats::kFmBankFile) + " cannot be read", std::nullopt;
  std::string why;
  std::optional<formats::FmBank> bank = formats::decodeFmBank(bytes.data(), bytes.size(), why);
  if (!bank) problem = std::string(formats::kFmBankFile) + ": " + why;
  return bank;
}

std::unique_ptr<MidiPlayer> makeSynth(std::string& problem) {
  const std::optional<std::string> font = findSoundfont();
  if (!font) return problem = "no General MIDI soundfont found", nullptr;
  auto synth = std::make_unique<Synth>();
  if (!synth->open(*font)) return problem = "the soundfont cannot be loaded", nullptr;
  return synth;
}

// The FM driver needs its bank, not a soundfont.
std::unique_ptr<MidiPlayer> makeFmDriver(std::string& problem) {
  std::optional<formats::FmBank> bank = readFmBank(problem);
  if (!bank) return nullptr;
  return std::make_unique<FmDriver>(std::move(*bank));
}

// Each driver's sound: its player, its entry code and its version (the
// answer of the version function).
struct DriverKind {
  DriverSound sound;
  std::unique_ptr<MidiPlayer> (*make)(std::string& problem);
  EntryForm entry;
  std::uint16_t version;
};

constexpr DriverKind kDriverKinds[] = {
    {DriverSound::generalMidi, makeSynth, EntryForm::midi, 0x0200},
    {DriverSound::opl3, makeFmDriver, EntryForm::midiOld, 0x0122},
};

const DriverKind& driverKind(DriverSound sound) {
  for (const DriverKind& k : kDriverKinds)
    if (k.sound == sound) return k;
  return kDriverKinds[0];
}

struct Resident {
  ResidentDrivers where;
  const DriverKind* kind = nullptr;
  std::unique_ptr<MidiPlayer> player;
  std::uint16_t tuneBlock = 0;  // DOS block the playing tune was copied from
  std::uint32_t tuneSerial = 0;  // and which allocation of that block
};

std::unique_ptr<Resident>& resident() {
  static std::unique_ptr<Resident> r;
  return r;
}

void writeText(std::uint16_t segment, std::uint16_t offset, const char* text) {
  for (std::uint16_t i = 0; text[i] != '\0'; ++i)
    writeMemoryByte(segment, static_cast<std::uint16_t>(offset + i), static_cast<std::uint8_t>(text[i]));
}

void writeCode(std::uint16_t segment, std::uint16_t offset, const EntryImage& code) {
  writeMemory(linearAddress(segment, offset), code.data(), code.size());
}

int firstFreeVector(int after) {
  for (int n = std::max(128, after + 1); n <= 255; ++n)
    if (interruptVector(n) == FarPointer{}) return n;
  return 0;
}

// The start function: the file at dx:ax, as long as its own chunks say, within the
// DOS block it lies in. Copied out, so a block freed later is never read.
std::uint16_t startTune(Resident& r, const RegisterBlock& regs) {
  if (regs.dx == 0) return kNoTune;
  const std::uint32_t at = linearAddress(regs.dx, regs.ax);
  const std::optional<DosBlock> block = dosBlockContaining(at);
  if (!block) return kNoTune;
  const std::uint32_t end = (std::uint32_t{block->segment} + block->paragraphs) << 4;
  std::vector<std::uint8_t> bytes(end - at);
  readMemory(at, bytes.data(), bytes.size());
  if (!r.player->load(std::move(bytes))) return kCorruptTune;
  if (!r.player->play()) return kSynthFailed;
  r.tuneBlock = block->segment;
  r.tuneSerial = block->serial;
  return 0;
}

void midiFunction(RegisterBlock& regs) {
  Resident& r = *resident();
  switch (regs.bx) {
    case kMidiStop:  // ax and dx stay for the start that may follow
      r.player->stop();
      r.tuneBlock = 0;
      break;
    case kMidiStart:
      regs.ax = startTune(r, regs);
      break;
    case kMidiVersion:
      regs.ax = r.kind->version;
      break;
    case kMidiPlaying:
      regs.ax = r.player->playing() ? 1 : 0;
      break;
    default:
      regs.flags |= kCarryFlag;
      break;
  }
}

void simFunction(RegisterBlock& regs) {
  Resident& r = *resident();
  switch (regs.bx) {
    case kSimPause:
      r.player->pause();
      regs.ax = 0;
      break;
    case kSimResume: {
      // A tune whose block has been freed (stopped while paused) is dropped,
      // not resumed, even when a new block now lies at the same place.
      const std::optional<DosBlock> block = dosBlockAt(r.tuneBlock);
      if (r.tuneBlock != 0 && (!block || block->serial != r.tuneSerial)) {
        r.player->stop();
        r.tuneBlock = 0;
      } else {
        r.player->resume();
      }
      regs.ax = 0;
      break;
    }
    default:
      regs.flags |= kCarryFlag;
      break;
  }
}

}  // namespace

std::optional<ResidentDrivers> loadResidentDrivers(DriverSound sound, std::string* problem) {
  std::string why;
  std::string& reason = problem ? *problem : why;
  if (resident()) return reason = "already loaded", std::nullopt;
  auto r = std::make_unique<Resident>();
  r->kind = &driverKind(sound);
  r->player = r->kind->make(reason);
  if (!r->player) return std::nullopt;

  // The loader runs as a program of its own: memory left by a program that
  // has ended is DOS's again.
  releaseProgramMemory();
  const int midiVector = firstFreeVector(127);
  const int simVector = midiVector == 0 ? 0 : firstFreeVector(midiVector);
  if (simVector == 0) return reason = "no free interrupt vectors", std::nullopt;
  const DosAllocation midi = dosAllocate(kMidiParagraphs, 0);
  if (midi.error != 0) return reason = "not enough memory", std::nullopt;
  const DosAllocation sim = dosAllocate(kSimParagraphs, 0);
  if (sim.error != 0) {
    dosFree(midi.segment);
    return reason = "not enough memory", std::nullopt;
  }
  r->where = ResidentDrivers{midiVector, simVector, midi.segment, sim.segment};

  writeText(midi.segment, 0x0000, "SBMIDI");
  writeCode(midi.segment, kMidiEntry, residentEntryCode(r->kind->entry, midi.segment));
  writeText(sim.segment, kSimName, "SBSIM");
  writeCode(sim.segment, kSimEntry, residentEntryCode(EntryForm::pauseResume, sim.segment));

  const FarPointer midiEntry{midi.segment, kMidiEntry};
  const FarPointer simEntry{sim.segment, kSimEntry};
  registerInterruptHandler(midiEntry, midiFunction);
  registerInterruptHandler(simEntry, simFunction);
  setInterruptVector(midiVector, midiEntry);
  setInterruptVector(simVector, simEntry);
  r->player->attachOutput();  // last: nothing above can fail now
  resident() = std::move(r);
  return resident()->where;
}

bool unloadResidentDrivers() {
  std::unique_ptr<Resident>& r = resident();
  if (!r) return false;
  r->player->detachOutput();
  r->player.reset();
  const ResidentDrivers& d = r->where;
  unregisterInterruptHandler(FarPointer{d.midiSegment, kMidiEntry});
  unregisterInterruptHandler(FarPointer{d.simSegment, kSimEntry});
  // Only vectors still ours go back to 0.
  if (interruptVector(d.midiVector) == FarPointer{d.midiSegment, kMidiEntry}) setInterruptVector(d.midiVector, {});
  if (interruptVector(d.simVector) == FarPointer{d.simSegment, kSimEntry}) setInterruptVector(d.simVector, {});
  dosFree(d.midiSegment);
  dosFree(d.simSegment);
  r.reset();
  return true;
}

std::optional<ResidentDrivers> residentDrivers() {
  if (!resident()) return std::nullopt;
  return resident()->where;
}

}  // namespace pc::sound
