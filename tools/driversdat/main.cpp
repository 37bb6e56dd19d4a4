// Writes DRIVERS.DAT: the four reference images of the drivers' entry code.
#include <cstdio>

#include "platform/sound/driver_images.h"

// Writes the images one after another, in the order listed, to the path given, and returns 0 on
// success, 1 on a file error and 2 on wrong usage.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: driversdat <output file>\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  using pc::sound::EntryForm;
  bool ok = true;
  for (EntryForm form : {EntryForm::pauseResume, EntryForm::midi, EntryForm::midiOld, EntryForm::midiCompact}) {
    const pc::sound::EntryImage image = pc::sound::entryImage(form);
    // After one short write, && skips the remaining writes.
    ok = ok && std::fwrite(image.data(), 1, image.size(), out) == image.size();
  }
  // Buffered bytes may fail only at closing, so that result counts too.
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "driversdat: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
