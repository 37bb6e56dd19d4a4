// The outside programs of the driver batch file: the driver test and the
// two loaders ("/u" unloads).
#include <cctype>
#include <string>

#include "platform/sound/audio.h"
#include "platform/dos/console.h"
#include "platform/dos/process.h"
#include "platform/notes.h"
#include "platform/settings.h"
#include "platform/sound/card.h"
#include "platform/sound/standins.h"
#include "platform/sound/synth.h"

namespace pc::sound {
namespace {

bool unloadArgument(const std::string& args) {
  std::string a;
  for (char c : args)
    if (!std::isspace(static_cast<unsigned char>(c))) a.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return a == "/u" || a == "-u";
}

std::string hex2(int n) {
  static const char* digits = "0123456789ABCDEF";
  return std::string{digits[(n >> 4) & 15], digits[n & 15]};
}

void loaderMain(DriverSound sound, const char* name) {
  const std::string& args = programArguments();
  if (unloadArgument(args)) {
    if (!unloadResidentDrivers()) {
      consoleWrite(std::string(name) + ": not loaded\r\n");
      endProgramWithStatus(1);
    }
    consoleWrite(std::string(name) + ": unloaded\r\n");
    return;
  }
  if (args.find_first_not_of(" \t") != std::string::npos) {
    consoleWrite(std::string("usage: ") + name + " [/u]\r\n");
    endProgramWithStatus(1);
  }
  if (residentDrivers()) {
    consoleWrite(std::string(name) + ": already loaded\r\n");
    endProgramWithStatus(1);
  }
  std::string problem;
  const std::optional<ResidentDrivers> d = loadResidentDrivers(sound, &problem);
  if (!d) {
    // The batch file sends the loader's own words to nul: the terminal
    // hears it from the PC.
    std::string why = sound == DriverSound::generalMidi ? soundfontTrouble(settings().soundfont) : "";
    const std::optional<std::string> font = findSoundfont();
    if (why.empty() && sound == DriverSound::generalMidi && font)
      why = "FluidSynth cannot load the soundfont " + *font + " (a damaged SoundFont 2 file?)";
    if (why.empty()) why = problem;
    hostNoteOnce("music", std::string(name) + " cannot start: " + why + "; the music is silent");
    consoleWrite(std::string(name) + ": cannot start the synthesizer: " + problem + "\r\n");
    endProgramWithStatus(1);
  }
  consoleWrite(std::string(name) + ": MIDI driver on interrupt " + hex2(d->midiVector) +
               "h, pause and resume on " + hex2(d->simVector) + "h\r\n");
}

}  // namespace

// The test knows nothing of which driver follows: it passes when there is
// an audio output, which the FM driver needs alone. The first driver also
// needs a soundfont; its loader says so when it cannot open one.
void sbmidchkMain() {
  if (!audioOutputAvailable()) {
    consoleWrite("sbmidchk: no audio output\r\n");
    endProgramWithStatus(1);
  }
  if (!findSoundfont()) {
    consoleWrite("sbmidchk: FM synthesizer ready (no General MIDI soundfont found)\r\n");
    return;
  }
  consoleWrite("sbmidchk: synthesizer ready\r\n");
}

void sbmidiMain() { loaderMain(DriverSound::generalMidi, "sbmidi"); }
void sb122oldMain() { loaderMain(DriverSound::opl3, "sb122old"); }

}  // namespace pc::sound
