// The command interpreter over an arbitrary batch file, in a directory that
// holds no program of ours. A looping batch is ended by a break once its
// virtual-time budget is spent; anything else must end by itself.
#include "fuzz/fuzz_support.h"
#include "platform/host/host.h"
#include "platform/dos/process.h"

namespace {
// About 57 ms of virtual time: some 25,000 batch lines.
constexpr std::uint64_t kRefreshBudget = 4;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterScratchDirectory();
  apps::registerProjectPrograms();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clearScratchDirectory();
  pc::powerOn(fuzz::headlessSettings());
  fuzz::writeFile("fuzz.bat", data, size);
  fuzz::writeFile("menu.jod", reinterpret_cast<const std::uint8_t*>("not a program"), 13);
  fuzz::BudgetHost host(kRefreshBudget);
  pc::attachHost(&host);
  pc::runFirstProgram("command", "fuzz.bat");
  pc::attachHost(nullptr);
  pc::powerOff();
  return 0;
}
