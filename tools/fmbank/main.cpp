// fmbank in.txt out
// Compiles the FM instrument bank's text source into the driver's bank file.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "formats/fm_bank_text.h"
#include "tools/datakit/blockimage.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: fmbank in.txt out\n", stderr);
    return 2;
  }
  const std::string in = argv[1], out = argv[2];
  try {
    const std::vector<std::uint8_t> source = datakit::readFileBytes(in);
    const std::string text(source.begin(), source.end());
    datakit::writeFileBytes(out, formats::encodeFmBank(formats::parseFmBankText(text, in)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fmbank: %s\n", e.what());
    return 1;
  }
  return 0;
}
