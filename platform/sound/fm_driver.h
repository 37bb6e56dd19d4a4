#pragma once
// The second driver's synthesizer: a MIDI player that renders the tune the
// way a DOS FM driver did, by programming the card's OPL3 through the port
// bus. Its sequencer runs on the chip's audio timeline (sample-exact, so on
// virtual time); a voice allocator shares the chip's 18 channels among the
// notes, pairing channels for the bank's four-operator patches.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "formats/fm_bank.h"
#include "formats/midi_file.h"
#include "platform/sound/fm_chip.h"
#include "platform/sound/midi_player.h"

namespace pc::sound {

inline constexpr int kFmChannels = 18;

class FmDriver : public FmClient, public MidiPlayer {
 public:
  FmDriver() = default;
  explicit FmDriver(formats::FmBank bank) : bank_(std::move(bank)) {}
  ~FmDriver() override;
  FmDriver(const FmDriver&) = delete;
  FmDriver& operator=(const FmDriver&) = delete;

  // Takes the chip: OPL3 mode, every channel silent; the sequencer becomes
  // the chip's client. open() with a bank, attachOutput() with its own.
  void open(formats::FmBank bank);
  void close();
  void attachOutput() override;
  void detachOutput() override { close(); }

  bool load(std::vector<std::uint8_t> midi) override;
  bool play() override;
  void stop() override;
  void pause() override;
  void resume() override;
  bool playing() override;

  // Voices sounding (keyed on) now, for tests.
  int notesOn() const;

  std::int64_t nextWork(std::int64_t frame) override;
  void work(std::int64_t frame) override;

 private:
  using Event = TimedMidiEvent;
  struct Channel {
    int program = 0;
    int volume = 100;
    int expression = 127;
    int pan = 64;
    bool sustain = false;
    int bend = formats::kMidiBendCentre;
    int bendRange = 2;  // semitones
    int rpn = formats::kMidiRpnNone;
  };
  struct Voice {
    bool on = false;         // keyed on
    bool held = false;       // released while the sustain pedal is down
    int midiChannel = -1;
    int note = -1;           // as the tune sent it
    int pitch = 0;           // as it sounds (transposed, or the drum's own note)
    int velocity = 0;
    const formats::FmPatch* patch = nullptr;  // what the channel is programmed with
    std::uint64_t age = 0;           // when it was last keyed on or off
    std::uint8_t b0 = 0;             // block and F-number high bits, key off
  };

  void dispatch(const Event& e);
  void noteOn(int ch, int note, int velocity);
  void noteOff(int ch, int note);
  void controller(int ch, int number, int value);
  void allNotesOff();
  void keyOff(int v);
  void cut(int v);
  int allocate(const formats::FmPatch& patch);
  void setFourOp(int pair, bool on);
  void program(int v, const formats::FmPatch& patch);
  void writeLevels(int v);
  void writePan(int v);
  void writePitch(int v, bool keyOn);
  void write(int reg, std::uint8_t value);
  void syncAudio();

  formats::FmBank bank_;
  bool open_ = false;
  std::array<Channel, 16> channels_{};
  std::array<Voice, kFmChannels> voices_{};
  std::uint8_t fourOpMask_ = 0;  // kOplFourOp
  std::uint64_t clock_ = 0;
  std::array<int, 512> shadow_{};  // register values written, -1 unknown

  std::vector<Event> events_;
  std::size_t next_ = 0;
  bool read_ = false;    // a tune is loaded
  bool loaded_ = false;  // and started
  bool paused_ = false;
  std::int64_t start_ = 0;     // audio frame of the tune's start
  std::int64_t length_ = 0;    // frames to its last event
  std::int64_t pausedAt_ = 0;  // frames into the tune when paused
};

}  // namespace pc::sound
