// midiscore in.score out.mid
// Writes the score as a standard MIDI file and reports its length.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/midiscore/score.h"
#include "tools/midiscore/smf.h"

// Converts one score text into a MIDI file: the input is read whole, parsed into timed events and
// encoded in memory before anything is written. The bytes go to a ".part" file that is renamed at
// the end, so a parse or write error leaves an existing output as it was. Wrong usage returns 2, a
// caught exception 1.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: midiscore in.score out.mid\n", stderr);
    return 2;
  }
  const std::string in = argv[1], out = argv[2];
  try {
    std::ifstream file(in, std::ios::binary);
    if (!file) throw std::runtime_error(in + ": cannot open");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const midiscore::Score score = midiscore::parseScore(text, in);
    const auto bytes = midiscore::writeSmf(score);
    const std::string temp = out + ".part";
    {
      std::ofstream o(temp, std::ios::binary | std::ios::trunc);
      o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      // Closing flushes the buffered bytes, so the test below also catches a failure that shows
      // only then, such as a full disk.
      o.close();
      if (!o) {
        std::filesystem::remove(temp);
        throw std::runtime_error(out + ": write failed");
      }
    }
    std::filesystem::rename(temp, out);
    std::printf("%s: %zu tracks, %u bars, %.1f s\n", out.c_str(), score.tracks.size(),
                static_cast<unsigned>(score.length / score.barTicks()), score.seconds());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "midiscore: %s\n", e.what());
    return 1;
  }
  return 0;
}
