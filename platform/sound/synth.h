#pragma once
// The drivers' synthesizer: FluidSynth with a General MIDI soundfont, its
// MIDI player timed by the rendered samples alone (no audio driver of its
// own), so the music keeps virtual time.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/audio.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_player_t fluid_player_t;

namespace pc::sound {

// The soundfont to use: the setting when given, else the first one
// installed of Debian's General MIDI soundfonts.
std::optional<std::string> findSoundfont();

class Synth : public AudioSource {
 public:
  Synth() = default;
  ~Synth() override;
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  bool open(const std::string& soundfont);
  void close();
  bool isOpen() const { return synth_ != nullptr; }

  bool play(std::vector<std::uint8_t> midi);  // from its first event
  void stop();                                // drops the tune, all notes off
  void pause();
  void resume();
  bool playing() const;  // a tune is loaded and has not reached its end
  bool paused() const { return paused_; }

  void render(float* mix, int frames) override;

 private:
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_player_t* player_ = nullptr;
  std::vector<std::uint8_t> tune_;
  std::vector<float> buffer_;
  mutable int totalTicks_ = 0;  // the loaded tune's length, once the player knows it
  bool paused_ = false;
};

}  // namespace pc::sound
