// Writes the manual page: pc_manual FILE DOC_DIR.
#include <cerrno>
#include <cstring>
#include <iostream>

#include "apps/manual.h"
#include "formats/replace_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pc_manual FILE DOC_DIR\n";
    return 2;
  }
  // The whole page is built before replaceFile is called. DOC_DIR is only printed in it, so that
  // directory need not exist at this point.
  if (!formats::replaceFile(argv[1], apps::manualPage(argv[2]), "pc", formats::ReplacingFile::Sync::None)) {
    std::cerr << "pc_manual: cannot write " << argv[1] << " (" << std::strerror(errno) << ")\n";
    return 1;
  }
  return 0;
}
