#pragma once
// The first driver's synthesizer: FluidSynth with a General MIDI soundfont,
// played by a sequencer of our own on the rendered samples (no audio driver
// or file player of FluidSynth's), from midi_file's reader and tempo map as
// the FM driver is, so the music keeps virtual time exactly.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/audio.h"
#include "platform/sound/midi_player.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace pc::sound {

// The soundfont to use: the setting when given, else the first one
// installed of Debian's General MIDI soundfonts, which also stands in for a
// setting that names no soundfont (soundfontTrouble says so). A setting
// that is a bare file name not in the current directory (a recording names
// its soundfont so) is looked up in the soundfont folders.
std::optional<std::string> findSoundfont();
// The same for a given setting; without `standIn` only the setting's file.
std::optional<std::string> findSoundfontFor(const std::string& setting, bool standIn = true);

// Where a soundfont is looked for: the folders of a bare name, and the
// files tried when none is set (for the messages).
std::vector<std::string> soundfontFolders();
std::vector<std::string> defaultSoundfonts();

// Why the file cannot be the synthesizer's soundfont ("" when it can): not
// readable, or not a SoundFont 2 or DLS file.
std::string soundfontProblem(const std::string& path);

// What is wrong with this soundfont setting, for the terminal: the file
// asked for that is missing or no soundfont, and the system's soundfont
// that plays instead, or the paths tried; "" when nothing is.
std::string soundfontTrouble(const std::string& setting, bool standIn = true);

class Synth : public AudioSource, public MidiPlayer {
 public:
  Synth() = default;
  ~Synth() override;
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  bool open(const std::string& soundfont);
  void close();
  bool isOpen() const { return synth_ != nullptr; }

  void attachOutput() override;
  void detachOutput() override;
  bool load(std::vector<std::uint8_t> midi) override;
  bool play() override;
  void stop() override;
  void pause() override;
  void resume() override;
  bool playing() override;

  void render(float* mix, int frames) override;

 private:
  using Event = TimedMidiEvent;
  void dropTune();  // all notes off, nothing loaded
  void dispatch(const Event& e);
  void renderSynth(float* mix, int frames);
  // The bus frame of the synthesizer's block start nearest the bus frame
  // `due`, seen from bus frame `at`.
  std::int64_t nearestBlock(std::int64_t at, std::int64_t due) const;

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  std::vector<float> buffer_;
  std::uint64_t rendered_ = 0;  // frames the synthesizer has made: its blocks start at multiples of 64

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
