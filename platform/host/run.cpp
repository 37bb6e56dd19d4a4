#include "platform/host/run.h"

#include "platform/host/headless.h"
#include "platform/host/signals.h"
#include "platform/notes.h"
#include "platform/sound/synth.h"

namespace pc {

int runPc(const Settings& settings, const std::string& firstProgramId, const std::string& arguments) {
  // A soundfont asked for that cannot play is said at once, not when a
  // driver finds it out.
  // A replay's soundfont is the replay check's to name.
  if (!settings.soundfont.empty() && settings.audio && settings.replayPath.empty()) {
    const std::string trouble = sound::soundfontTrouble(settings.soundfont);
    if (!trouble.empty()) hostNoteOnce("music", trouble);
  }
  installSignalHandlers();
  int status = settings.headless ? runHeadless(settings, firstProgramId, arguments)
                                 : runWindowed(settings, firstProgramId, arguments);
  removeSignalHandlers();
  return status;
}

}  // namespace pc
