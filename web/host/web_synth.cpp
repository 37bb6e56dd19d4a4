// The General MIDI synthesizer of the page. The desktop's is FluidSynth
// with a soundfont from the system's folders; the page has neither yet, so
// the first driver finds no soundfont and says so, as on a desktop without one.
#include "platform/sound/synth.h"

namespace pc::sound {

std::optional<std::string> findSoundfont() { return std::nullopt; }
std::optional<std::string> findSoundfontFor(const std::string&) { return std::nullopt; }
std::vector<std::string> soundfontFolders() { return {}; }
std::vector<std::string> defaultSoundfonts() { return {}; }
std::string soundfontProblem(const std::string& path) { return path + ": the page has no General MIDI synthesizer"; }
std::string soundfontTrouble(const std::string&) { return "the page has no General MIDI synthesizer"; }

Synth::~Synth() = default;
bool Synth::open(const std::string&) { return false; }
void Synth::close() {
  settings_ = nullptr;
  synth_ = nullptr;
  player_ = nullptr;
  totalTicks_ = 0;
  paused_ = false;
}
void Synth::attachOutput() {}
void Synth::detachOutput() {}
bool Synth::load(std::vector<std::uint8_t> midi) {
  tune_ = std::move(midi);
  return false;
}
bool Synth::play() { return false; }
void Synth::stop() {}
void Synth::pause() {}
void Synth::resume() {}
bool Synth::playing() { return false; }
void Synth::render(float*, int) {}
void Synth::dropPlayer() {}

}  // namespace pc::sound
