#include "platform/sound/synth.h"

#include <fluidsynth.h>
#include <glib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "formats/midi_file.h"
#include "platform/settings.h"
#include "platform/vtime.h"
#include "platform/xdg.h"

namespace pc::sound {
namespace {

// The frames FluidSynth renders at a time; events take effect at a block's start.
constexpr std::int64_t kFluidBlock = 64;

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

// FluidSynth's gain for the soundfont: General MIDI files as loud through
// each of Debian's soundfonts (the median RMS over the corpus of other
// games' tunes, bench_limiter_headroom), so that the limiter seldom works
// hard with either. FluidR3_GM plays 2.8 dB louder than TimGM6mb at the same
// gain; any other soundfont gets TimGM6mb's.
double gainFor(const std::string& soundfont) {
  constexpr double kGain = 0.6;
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::canonical(soundfont, ec).filename();
  if (!ec && file == "FluidR3_GM.sf2") return kGain * std::pow(10.0, -2.8 / 20);
  return kGain;
}

bool isFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::vector<std::string> soundfontFolders() {
  std::vector<std::string> folders = {"/usr/share/sounds/sf2", "/usr/share/soundfonts", "/usr/local/share/soundfonts"};
  const char* data = xdgFolder("XDG_DATA_HOME", std::getenv("XDG_DATA_HOME"));
  const char* home = std::getenv("HOME");
  if (data) folders.push_back(std::string(data) + "/soundfonts");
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
  fluid_settings_setnum(settings_, "synth.gain", gainFor(soundfont));
  synth_ = new_fluid_synth(settings_);
  if (!synth_ || !soundfontProblem(soundfont).empty() || !loadQuietly(synth_, soundfont)) {
    close();
    return false;
  }
  return true;
}

// Nothing is rendered here: at the end of the process the bus may be gone
// already. Unloading detaches the output first.
void Synth::close() {
  dropTune();
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
  synth_ = nullptr;
  settings_ = nullptr;
}

void Synth::attachOutput() { attachAudioSource(this, AudioChannel::fm); }
void Synth::detachOutput() { detachAudioSource(this); }

bool Synth::load(std::vector<std::uint8_t> midi) {
  std::optional<MidiTimeline> timeline = readMidiTimeline(midi);
  if (!timeline) return false;
  stop();
  events_ = std::move(timeline->events);
  length_ = timeline->length;
  read_ = true;
  return true;
}

// FluidSynth takes events at the start of its blocks of 64 frames: each
// goes to the block start nearest its time, at most 32 frames (0.73 ms)
// off. The tune starts on a block.
std::int64_t Synth::nearestBlock(std::int64_t at, std::int64_t due) const {
  const auto phase = static_cast<std::int64_t>(rendered_ % kFluidBlock);
  const std::int64_t synthDue = due - at + phase;  // from the block start at or before `at`
  return at - phase + (synthDue + kFluidBlock / 2) / kFluidBlock * kFluidBlock;
}

bool Synth::play() {
  if (!synth_ || !read_) {
    stop();
    return false;
  }
  advanceAudio(virtualNow());
  fluid_synth_system_reset(synth_);  // programs, controllers and voices as at power on
  next_ = 0;
  loaded_ = true;
  paused_ = false;
  const std::int64_t at = audioFramePosition();
  start_ = at + static_cast<std::int64_t>((kFluidBlock - rendered_ % kFluidBlock) % kFluidBlock);
  return true;
}

void Synth::stop() {
  advanceAudio(virtualNow());
  dropTune();
}

void Synth::dropTune() {
  if (synth_) fluid_synth_all_notes_off(synth_, -1);
  events_.clear();
  next_ = 0;
  read_ = false;
  loaded_ = false;
  paused_ = false;
}

void Synth::pause() {
  if (!loaded_ || paused_) return;
  advanceAudio(virtualNow());
  pausedAt_ = audioFramePosition() - start_;
  paused_ = true;
  fluid_synth_all_notes_off(synth_, -1);
}

void Synth::resume() {
  if (!loaded_ || !paused_) return;
  advanceAudio(virtualNow());
  start_ = audioFramePosition() - pausedAt_;
  paused_ = false;
}

bool Synth::playing() {
  if (!loaded_) return false;
  if (paused_) return true;
  advanceAudio(virtualNow());
  return audioFramePosition() - start_ < length_;  // the tune ends with its last event
}

void Synth::dispatch(const Event& e) {
  const int ch = formats::midiChannel(e.status);
  switch (formats::midiMessage(e.status)) {
    case formats::kMidiNoteOff:
      fluid_synth_noteoff(synth_, ch, e.data1);
      break;
    case formats::kMidiNoteOn:
      if (e.data2 == 0)
        fluid_synth_noteoff(synth_, ch, e.data1);
      else
        fluid_synth_noteon(synth_, ch, e.data1, e.data2);
      break;
    case formats::kMidiKeyPressure:
      fluid_synth_key_pressure(synth_, ch, e.data1, e.data2);
      break;
    case formats::kMidiController:
      fluid_synth_cc(synth_, ch, e.data1, e.data2);
      break;
    case formats::kMidiProgram:
      fluid_synth_program_change(synth_, ch, e.data1);
      break;
    case formats::kMidiChannelPressure:
      fluid_synth_channel_pressure(synth_, ch, e.data1);
      break;
    case formats::kMidiPitchBend:
      fluid_synth_pitch_bend(synth_, ch, e.data1 | (e.data2 << 7));
      break;
    default:
      break;
  }
}

void Synth::renderSynth(float* mix, int frames) {
  buffer_.resize(static_cast<std::size_t>(frames) * 2);
  fluid_synth_write_float(synth_, frames, buffer_.data(), 0, 2, buffer_.data(), 1, 2);
  for (std::size_t i = 0; i < buffer_.size(); ++i) mix[i] += buffer_[i];
  rendered_ += static_cast<std::uint64_t>(frames);
}

void Synth::render(float* mix, int frames) {
  if (!synth_) return;
  std::int64_t at = audioFramePosition();
  const std::int64_t end = at + frames;
  while (at < end) {
    std::int64_t until = end;
    while (loaded_ && !paused_ && next_ < events_.size()) {
      const std::int64_t block = nearestBlock(at, start_ + events_[next_].frame);
      if (block > at) {
        until = std::min(end, block);
        break;
      }
      dispatch(events_[next_++]);
    }
    renderSynth(mix + 2 * (at - (end - frames)), static_cast<int>(until - at));
    at = until;
  }
}

}  // namespace pc::sound
