// user-dirs.dirs as xdg-user-dirs writes it, or anything else: the folder
// of a kind is found without a crash, and it is an absolute path that is
// not the home itself, or nothing. The file itself goes through the bounded
// reader: a larger one than its bound is refused, never read whole.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/bounded_file.h"
#include "platform/host/settings_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string home = "/home/player";
  for (const char* kind : {"PICTURES", "VIDEOS"}) {
    const std::string found = pc::userDirectoryIn(text, kind, home);
    if (!found.empty() && (found[0] != '/' || found == home || found == home + "/")) __builtin_trap();
  }
  fuzz::writeFile("user-dirs.dirs", data, size);
  const pc::BoundedRead read = pc::readBoundedFile("user-dirs.dirs", 64);
  if (size <= 64 ? read.text != text : read.text.has_value()) __builtin_trap();
  return 0;
}
