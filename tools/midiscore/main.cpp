// midiscore in.score out.mid
// Writes the score as a standard MIDI file and reports its length.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/replace_file.h"
#include "tools/midiscore/score.h"
#include "tools/midiscore/smf.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: midiscore in.score out.mid\n", stderr);
    return 2;
  }
  const std::string in = argv[1], out = argv[2];
  try {
    // Binary mode keeps the bytes as stored, with no line-ending translation before the parser
    // sees them.
    std::ifstream file(in, std::ios::binary);
    if (!file) throw std::runtime_error(in + ": cannot open");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const midiscore::Score score = midiscore::parseScore(text, in);
    // The whole file is built in memory first, so a score that fails to parse throws before the
    // output is touched.
    const auto bytes = midiscore::writeSmf(score);
    if (!formats::replaceFile(out, std::string(bytes.begin(), bytes.end()), "part", formats::ReplacingFile::Sync::None))
      throw std::runtime_error(out + ": cannot write (" + std::strerror(errno) + ")");
    // Integer division drops an unfinished bar. At 480 ticks a quarter in 4/4 a bar is 1920 ticks,
    // so a length of 7680 prints 4 bars, and 8.0 s at tempo 120.
    std::printf("%s: %zu tracks, %u bars, %.1f s\n", out.c_str(), score.tracks.size(),
                static_cast<unsigned>(score.length / score.barTicks()), score.seconds());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "midiscore: %s\n", e.what());
    return 1;
  }
  return 0;
}
