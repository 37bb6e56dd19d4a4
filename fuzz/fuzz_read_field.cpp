// readField over an arbitrary file: every file ends in "Input past end of
// file" (or "Line buffer overflow" at a field longer than 32,767
// characters) after at most one field per byte.
#include "fuzz/fuzz_support.h"
#include "platform/errors.h"
#include "platform/dos/files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pc::powerOn(fuzz::headlessSettings());
  fuzz::writeFile("options.dat", data, size);
  pc::openTextInput("options.dat", 1);
  std::size_t fields = 0;
  for (;;) {
    try {
      const std::string field = pc::readField(1);
      if (field.size() > size || field.size() > pc::kMaxFieldLength) std::abort();
    } catch (const pc::RuntimeError& error) {
      // The end, or a field past BASIC's longest string.
      if (error.text() != pc::errors::kInputPastEnd && error.text() != pc::errors::kLineBufferOverflow) std::abort();
      break;
    }
    if (++fields > size + 1) std::abort();  // a field that consumes nothing
  }
  pc::closeFile(1);
  return 0;
}
