// Writes the manual page: pc_manual FILE DOC_DIR.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "apps/manual.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pc_manual FILE DOC_DIR\n";
    return 2;
  }
  // The page is written beside FILE and then renamed over it, so a failed write leaves an older
  // FILE as it was.
  const std::string temporary = std::string(argv[1]) + ".new";
  {
    // The inner block closes the stream before the rename; the flush brings out write errors while
    // they can still be reported.
    std::ofstream out(temporary, std::ios::binary);
    out << apps::manualPage(argv[2]);
    if (!out.flush()) {
      std::cerr << "pc_manual: cannot write " << temporary << "\n";
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[1]) != 0) {
    std::cerr << "pc_manual: cannot write " << argv[1] << "\n";
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
