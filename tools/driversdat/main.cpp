// Writes DRIVERS.DAT: the four reference images of the drivers' entry code.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/replace_file.h"
#include "platform/sound/driver_images.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: driversdat <output file>\n");
    return 2;
  }
  using pc::sound::EntryForm;
  std::string bytes;
  // The images are joined in this order with no lengths or separators between them, so changing
  // the list moves the data within the file.
  for (EntryForm form : {EntryForm::pauseResume, EntryForm::midi, EntryForm::midiOld, EntryForm::midiCompact}) {
    const pc::sound::EntryImage image = pc::sound::entryImage(form);
    bytes.append(image.begin(), image.end());
  }
  // The complete content is gathered before the output is touched. Exit status 1 means the write
  // failed, and 2 above means wrong arguments.
  if (!formats::replaceFile(argv[1], bytes, "part", formats::ReplacingFile::Sync::None)) {
    std::fprintf(stderr, "driversdat: could not write %s (%s)\n", argv[1], std::strerror(errno));
    return 1;
  }
  return 0;
}
