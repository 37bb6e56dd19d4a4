#pragma once
// The drivers' synthesizer: FluidSynth with a General MIDI soundfont, its
// MIDI player timed by the rendered samples alone (no audio driver of its
// own), so the music keeps virtual time.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/audio.h"
#include "platform/sound/midi_player.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_player_t fluid_player_t;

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
  void dropPlayer();  // all notes off, the tune kept

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_player_t* player_ = nullptr;
  std::vector<std::uint8_t> tune_;
  std::vector<float> buffer_;
  int totalTicks_ = 0;  // the loaded tune's length, once the player knows it
  bool paused_ = false;
};

}  // namespace pc::sound
