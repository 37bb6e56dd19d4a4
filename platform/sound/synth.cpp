#include "platform/sound/synth.h"

#include <fluidsynth.h>
#include <glib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/settings.h"
#include "platform/sound/midi_file.h"

namespace pc::sound {
namespace {

void quiet(int, const char*, void*) {}

void silenceFluidLog() {
  static bool done = false;
  if (done) return;
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    fluid_set_log_function(level, quiet, nullptr);
  done = true;
}

// The soundfont loaders below FluidSynth (libinstpatch) complain through
// GLib on standard error about a file they cannot take; the PC says it in
// its own words instead. Swallowed while a soundfont loads, and only then.
void swallowGlibMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

bool loadQuietly(fluid_synth_t* synth, const std::string& soundfont) {
  const GLogFunc previous = g_log_set_default_handler(swallowGlibMessage, nullptr);
  const bool loaded = fluid_synth_sfload(synth, soundfont.c_str(), 1) != FLUID_FAILED;
  g_log_set_default_handler(previous, nullptr);
  return loaded;
}

// The library sets up its sample loaders with the first synthesizer and tears
// them down with the last, losing a little memory each time. One idle
// synthesizer kept for the whole process holds them, so loading and unloading
// the drivers again and again costs nothing.
void holdSampleLoaders() {
  static fluid_synth_t* keeper = [] {
    fluid_settings_t* s = new_fluid_settings();
    if (!s) return static_cast<fluid_synth_t*>(nullptr);
    fluid_settings_setint(s, "synth.polyphony", 1);
    fluid_settings_setint(s, "synth.reverb.active", 0);
    fluid_settings_setint(s, "synth.chorus.active", 0);
    return new_fluid_synth(s);
  }();
  (void)keeper;
}

bool isFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::vector<std::string> soundfontFolders() {
  std::vector<std::string> folders = {"/usr/share/sounds/sf2", "/usr/share/soundfonts", "/usr/local/share/soundfonts"};
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data && *data == '/') folders.push_back(std::string(data) + "/soundfonts");
  else if (home && *home) folders.push_back(std::string(home) + "/.local/share/soundfonts");
  return folders;
}

std::vector<std::string> defaultSoundfonts() {
  return {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
          "/usr/share/sounds/sf2/default-GM.sf2"};
}

// A replay's soundfont is the recording's: the replay check names one that
// is missing, and nothing stands in for it.
std::optional<std::string> findSoundfont() {
  return findSoundfontFor(settings().soundfont, settings().replayPath.empty());
}

namespace {

// The file a soundfont setting names, usable or not.
std::optional<std::string> givenSoundfont(const std::string& setting) {
  if (isFile(setting)) return setting;
  if (setting.find('/') != std::string::npos) return std::nullopt;
  for (const std::string& folder : soundfontFolders())
    if (isFile(folder + "/" + setting)) return folder + "/" + setting;
  return std::nullopt;
}

std::optional<std::string> systemSoundfont() {
  for (const std::string& path : defaultSoundfonts())
    if (isFile(path)) return path;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> findSoundfontFor(const std::string& setting, bool standIn) {
  if (!setting.empty()) {
    // One asked for that is missing or no soundfont: the system's plays.
    const std::optional<std::string> given = givenSoundfont(setting);
    if (!standIn || (given && soundfontProblem(*given).empty())) return given;
    if (const std::optional<std::string> system = systemSoundfont()) return system;
    return given;
  }
  return systemSoundfont();
}

std::string soundfontProblem(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[12] = {};
  if (!in) return "cannot be read";
  // Checked here: the library's loaders would print their own complaints.
  if (!in.read(head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
      (std::memcmp(head + 8, "sfbk", 4) != 0 && std::memcmp(head + 8, "DLS ", 4) != 0))
    return "is not a soundfont (no SoundFont 2 or DLS header)";
  return "";
}

std::string soundfontTrouble(const std::string& setting, bool standIn) {
  std::string tried;
  if (!setting.empty()) {
    const std::optional<std::string> given = givenSoundfont(setting);
    std::string why;
    if (!given) {
      why = "is not there";
      if (setting.find('/') == std::string::npos) {
        why = "is in none of the soundfont folders (";
        for (std::size_t i = 0; i < soundfontFolders().size(); ++i) why += (i ? ", " : "") + soundfontFolders()[i];
        why += ")";
      }
    } else {
      why = soundfontProblem(*given);
      if (why.empty()) return "";
    }
    const std::string named = "the soundfont " + (given ? *given : setting) + " asked for " + why;
    const std::optional<std::string> system = systemSoundfont();
    if (system && standIn) return named + "; the music plays with " + *system;
    if (!standIn) return named;
    for (const std::string& path : defaultSoundfonts()) tried += (tried.empty() ? "" : ", ") + path;
    return named + ", and no system soundfont is installed (tried " + tried +
           "): install timgm6mb-soundfont, or set driver 2, the FM chip, which needs none";
  }
  if (systemSoundfont()) return "";
  for (const std::string& path : defaultSoundfonts()) tried += (tried.empty() ? "" : ", ") + path;
  return "no General MIDI soundfont found (tried " + tried +
         "); install timgm6mb-soundfont or give --soundfont FILE; driver 2, the FM chip, needs none";
}

Synth::~Synth() { close(); }

bool Synth::open(const std::string& soundfont) {
  close();
  silenceFluidLog();
  holdSampleLoaders();
  settings_ = new_fluid_settings();
  if (!settings_) return false;
  fluid_settings_setnum(settings_, "synth.sample-rate", kAudioRate);
  fluid_settings_setint(settings_, "synth.cpu-cores", 1);
  fluid_settings_setint(settings_, "synth.lock-memory", 0);
  fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
  fluid_settings_setnum(settings_, "synth.gain", 0.6);
  fluid_settings_setstr(settings_, "player.timing-source", "sample");
  fluid_settings_setint(settings_, "player.reset-synth", 1);
  synth_ = new_fluid_synth(settings_);
  if (!synth_ || !soundfontProblem(soundfont).empty() || !loadQuietly(synth_, soundfont)) {
    close();
    return false;
  }
  return true;
}

void Synth::close() {
  stop();
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
  synth_ = nullptr;
  settings_ = nullptr;
}

void Synth::attachOutput() { attachAudioSource(this, AudioChannel::fm); }
void Synth::detachOutput() { detachAudioSource(this); }

// FluidSynth reads the file itself; it gets only what the reader takes.
bool Synth::load(std::vector<std::uint8_t> midi) {
  const MidiCheck check = checkMidiFile(midi.data(), midi.size());
  if (check.length == 0) return false;
  stop();
  midi.resize(check.length);
  tune_ = std::move(midi);
  return true;
}

bool Synth::play() {
  if (!synth_ || tune_.empty()) {
    stop();
    return false;
  }
  if (player_) dropPlayer();  // played again
  totalTicks_ = 0;
  paused_ = false;
  player_ = new_fluid_player(synth_);
  if (!player_ || fluid_player_add_mem(player_, tune_.data(), tune_.size()) != FLUID_OK ||
      fluid_player_play(player_) != FLUID_OK) {
    stop();
    return false;
  }
  return true;
}

void Synth::dropPlayer() {
  if (player_) {
    fluid_player_stop(player_);
    delete_fluid_player(player_);
    player_ = nullptr;
  }
  if (synth_) fluid_synth_all_notes_off(synth_, -1);
}

void Synth::stop() {
  dropPlayer();
  tune_.clear();
  totalTicks_ = 0;
  paused_ = false;
}

void Synth::pause() {
  if (!player_ || paused_) return;
  fluid_player_stop(player_);
  fluid_synth_all_notes_off(synth_, -1);
  paused_ = true;
}

void Synth::resume() {
  if (!player_ || !paused_) return;
  fluid_player_play(player_);
  paused_ = false;
}

bool Synth::playing() {
  if (!player_) return false;
  if (paused_) return true;
  if (fluid_player_get_status(player_) != FLUID_PLAYER_PLAYING) return false;
  // The tune ends with its last event; the player itself reports the end
  // only after letting the last notes ring.
  // The length never changes for a loaded tune, but the player walks every
  // track to find it: asked until the player has read the tune, then kept.
  if (totalTicks_ <= 0) totalTicks_ = fluid_player_get_total_ticks(player_);
  return totalTicks_ <= 0 || fluid_player_get_current_tick(player_) < totalTicks_;
}

void Synth::render(float* mix, int frames) {
  if (!synth_) return;
  buffer_.resize(static_cast<std::size_t>(frames) * 2);
  fluid_synth_write_float(synth_, frames, buffer_.data(), 0, 2, buffer_.data(), 1, 2);
  for (std::size_t i = 0; i < buffer_.size(); ++i) mix[i] += buffer_[i];
}

}  // namespace pc::sound
