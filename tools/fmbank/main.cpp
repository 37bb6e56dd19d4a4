// fmbank in.txt out
// Compiles the FM instrument bank's text source into the driver's bank file.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/fmbank/banktext.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: fmbank in.txt out\n", stderr);
    return 2;
  }
  const std::string in = argv[1], out = argv[2];
  try {
    std::ifstream file(in, std::ios::binary);
    if (!file) throw std::runtime_error(in + ": cannot open");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const pc::sound::FmBank bank = fmbank::parseBankText(text, in);
    const auto bytes = pc::sound::encodeFmBank(bank);
    const std::string temp = out + ".part";
    {
      std::ofstream o(temp, std::ios::binary | std::ios::trunc);
      o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      o.close();
      if (!o) {
        std::filesystem::remove(temp);
        throw std::runtime_error(out + ": write failed");
      }
    }
    std::filesystem::rename(temp, out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fmbank: %s\n", e.what());
    return 1;
  }
  return 0;
}
