#include "platform/host/run.h"

#include "platform/host/headless.h"
#include "platform/host/signals.h"

namespace pc {

int runPc(const Settings& settings, const std::string& firstProgramId, const std::string& arguments) {
  installSignalHandlers();
  int status = settings.headless ? runHeadless(settings, firstProgramId, arguments)
                                 : runWindowed(settings, firstProgramId, arguments);
  removeSignalHandlers();
  return status;
}

}  // namespace pc
