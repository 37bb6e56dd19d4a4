/*
 * Reads text pixel art in one pass over the lines, first the legend and then the rows. The legend
 * fills a table indexed by character, and the first blank line after an entry switches to the
 * picture. Rows are checked as they arrive but kept as text, because the height is known only at
 * the end; then the image is made and each character is replaced by its colour index.
 */
#include "tools/datakit/spritetext.h"

#include <array>
#include <cctype>
#include <optional>
#include <sstream>
#include <vector>

namespace datakit {
namespace {

// Carriage returns go too, so files with CRLF line ends read the same.
std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  return s;
}

std::string trim(const std::string& s) {
  std::size_t a = 0;
  while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) ++a;
  return trimRight(s.substr(a));
}

}  // namespace

IndexedImage parseSpriteText(const std::string& text, const std::string& what) {
  std::array<std::optional<std::uint8_t>, 256> legend{};
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  // Returns the error instead of throwing it, so that the throw stands at the call. Columns count
  // from 1, and 0 leaves the column out.
  auto fail = [&](int line, std::size_t column, const std::string& message) -> DataError {
    std::string where = what + ":" + std::to_string(line);
    if (column > 0) where += ":" + std::to_string(column);
    return DataError(where + ": " + message);
  };

  bool inLegend = true, sawLegend = false;
  std::vector<std::string> rows;
  int firstRowLine = 0;
  int width = -1;
  while (std::getline(in, raw)) {
    ++lineNo;
    const std::string line = trimRight(raw);
    if (!line.empty() && line[0] == '#') continue;
    if (inLegend) {
      if (line.empty()) {
        // Blank lines before the first entry are skipped; they do not end the legend.
        if (sawLegend) inLegend = false;
        continue;
      }
      const std::string entry = trim(line);
      // "<char> = <index>"
      const std::size_t eq = entry.find('=');
      if (eq == std::string::npos) throw fail(lineNo, 0, "legend line must read '<char> = <colour index>'");
      const std::string key = trim(entry.substr(0, eq));
      const std::string value = trim(entry.substr(eq + 1));
      if (key.size() != 1 || key[0] == ' ' || key[0] == '#') {
        throw fail(lineNo, 0, "a legend key is one character other than a blank or '#'");
      }
      // The length and digit tests come before stoi, so it can neither throw nor overflow: "007"
      // passes as 7, while "256" fails the last test.
      if (value.empty() || value.size() > 3 ||
          value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) > 255) {
        throw fail(lineNo, 0, "colour index must be a whole number 0-255, not '" + value + "'");
      }
      // A plain char may be negative for bytes above 127, which would index outside the table.
      const auto k = static_cast<unsigned char>(key[0]);
      if (legend[k]) throw fail(lineNo, 0, std::string("'") + key + "' is in the legend twice");
      legend[k] = static_cast<std::uint8_t>(std::stoi(value));
      sawLegend = true;
      continue;
    }
    if (line.empty()) {
      rows.emplace_back();  // checked below: blank lines only at the end
      continue;
    }
    if (firstRowLine == 0) firstRowLine = lineNo;
    // An empty row becomes an error only when another row follows it, so blank lines at the end
    // pass and are popped after the loop.
    if (!rows.empty() && rows.back().empty()) throw fail(lineNo - 1, 0, "blank line inside the picture");
    for (std::size_t c = 0; c < line.size(); ++c) {
      if (!legend[static_cast<unsigned char>(line[c])]) {
        throw fail(lineNo, c + 1, std::string("'") + line[c] + "' is not in the legend");
      }
    }
    // A width of -1 means no row has been read yet, so the first row sets the width for the rest.
    if (width >= 0 && static_cast<int>(line.size()) != width) {
      throw fail(lineNo, 0, "row is " + std::to_string(line.size()) + " pixels wide, the first row " +
                                std::to_string(width));
    }
    width = static_cast<int>(line.size());
    rows.push_back(line);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  if (!sawLegend) throw fail(lineNo, 0, "no legend");
  if (rows.empty()) throw fail(lineNo, 0, "no picture rows after the legend");

  IndexedImage image(width, static_cast<int>(rows.size()));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The row check above ensures that the legend holds a value for this character.
      image.at(x, y) = *legend[static_cast<unsigned char>(rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)])];
    }
  }
  return image;
}

}  // namespace datakit
