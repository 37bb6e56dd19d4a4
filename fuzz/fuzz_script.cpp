// The input script reader over arbitrary text: a script either parses into
// events in time order, every time within the latest a script can name, or
// is a ScriptError naming the script and a line; nothing else escapes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/host/script.h"
#include "platform/vtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const auto events = pc::parseScript(text, "fuzz");
    pc::Nanos previous = 0;
    for (const pc::ScriptEvent& e : events) {
      if (e.time < previous || e.time < 0) std::abort();
      if (e.line < 1) std::abort();
      previous = e.time;
    }
  } catch (const pc::ScriptError& error) {
    if (std::string(error.what()).rfind("fuzz:", 0) != 0) std::abort();
  }
  return 0;
}
