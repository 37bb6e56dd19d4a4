/*
 * Runs a menu on the 40 x 25 text screen that loads the set-up's choices, steps through their
 * values by key or mouse, and saves them. setSetupScreenPlace() has to come first, since the entry
 * takes no arguments and finds its paths in a shared static. One Screen object then carries the
 * state: the input loop changes it and marks it dirty, and draw() paints it again from that state.
 * Changes stay in that object until save() hands the choices to saveSetupChoices().
 */
#include "apps/setup_screen.h"

#include <cstdint>
#include <string>
#include <vector>

#include "apps/options_setup.h"
#include "platform/dos/process.h"
#include "platform/input/keyboard.h"
#include "platform/input/pointer.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace apps {
namespace {

struct PlaceOfRun {
  std::string dir, shipped, settingsFile;
};
PlaceOfRun& place() {
  static PlaceOfRun where;
  return where;
}

// The colours of the default palette, colour 0 made the screen's blue.
constexpr int kBlack = 16, kCyan = 3, kGrey = 7, kLightGreen = 10, kLightCyan = 11, kLightRed = 12, kYellow = 14,
              kWhite = 15;
// Blue sits in the third byte, with green and red left at zero. As colour 0 now shows this blue,
// black is taken from colour 16.
constexpr std::int32_t kBackground = 42 * 65536;  // blue 42 of 63

// The screen's rows (1-25, 8 pixels each): a heading, then the game's five
// values, the PC's seven settings and the two ways out.
constexpr int kGameHeading = 3, kFirstGameRow = 4, kPcHeading = 10, kFirstPcRow = 11, kSaveRow = 19,
              kLeaveRow = 20, kMessageRow = 22;

struct Screen {
  std::vector<SetupChoice> choices;
  std::size_t selected = 0;  // a choice, then Save, then Leave
  std::string message;
  int messageColour = kLightRed;
};

std::size_t entries(const Screen& s) { return s.choices.size() + 2; }
std::size_t saveEntry(const Screen& s) { return s.choices.size(); }
std::size_t leaveEntry(const Screen& s) { return s.choices.size() + 1; }

// Counts on the five game values coming first in `choices`: entry 4 lands on row 8, and entry 5,
// the first PC setting, on 11 + 5 - 5 = 11. An eighth PC setting would fall on row 18, a ninth on
// the Save row.
int rowOf(const Screen& s, std::size_t entry) {
  if (entry == saveEntry(s)) return kSaveRow;
  if (entry == leaveEntry(s)) return kLeaveRow;
  return s.choices[entry].setting ? kFirstPcRow + static_cast<int>(entry) - 5 : kFirstGameRow + static_cast<int>(entry);
}

// The entry on a text row, or entries() for none.
std::size_t entryAt(const Screen& s, int row) {
  for (std::size_t e = 0; e < entries(s); ++e)
    if (rowOf(s, e) == row) return e;
  return entries(s);
}

void print(int row, int column, int colour, const std::string& text) {
  pc::setTextCursor(row, column);
  pc::setTextColour(pc::Colour(colour));
  pc::printText(text, false);
}

// Cuts or fills to exactly `width`, so a short text wipes out the longer one it replaces.
std::string padded(std::string text, std::size_t width) {
  if (text.size() > width) text.resize(width);
  text.resize(width, ' ');
  return text;
}

// Compares positions, so a value stepped all the way round to where it began counts as unchanged.
bool changed(const Screen& s) {
  for (const SetupChoice& c : s.choices)
    if (c.chosen != c.was) return true;
  return false;
}

// Every row written whole, so that nothing is cleared first (no flicker):
// the rows' texts, then the frame of the chosen line and the pointer.
void draw(const Screen& s, int pointerX, int pointerY) {
  // 26 places, so that the index is the screen row itself; place 0 stays unused.
  std::vector<std::pair<int, std::string>> rows(26, {kGrey, ""});
  rows[1] = {kYellow, "          NEBULA RUN  SET-UP"};
  rows[kGameHeading] = {kLightCyan, " The game (options.dat)"};
  rows[kPcHeading] = {kLightCyan, " The PC (settings.conf)"};
  if (!s.message.empty()) rows[kMessageRow] = {s.messageColour, " " + s.message};
  rows[24] = {kGrey, " Up/Down choose  Left/Right/Enter change"};
  rows[25] = {kGrey, " F10 save   Esc leave   mouse: click"};
  for (int row = 1; row <= 25; ++row) {
    const std::size_t e = entryAt(s, row);
    if (e < entries(s)) continue;
    print(row, 1, rows[static_cast<std::size_t>(row)].first, padded(rows[static_cast<std::size_t>(row)].second, row == 25 ? 39 : 40));
  }
  for (std::size_t e = 0; e < entries(s); ++e) {
    const bool on = e == s.selected;
    const int row = rowOf(s, e);
    print(row, 1, on ? kYellow : kGrey, on ? " \x10 " : "   ");
    if (e == saveEntry(s)) {
      print(row, 4, on ? kYellow : kWhite, padded(changed(s) ? "Save and leave (F10)" : "Leave (F10)", 37));
      continue;
    }
    if (e == leaveEntry(s)) {
      print(row, 4, on ? kYellow : kWhite, padded("Leave without saving (Esc)", 37));
      continue;
    }
    const SetupChoice& c = s.choices[e];
    print(row, 4, on ? kYellow : kGrey, padded(c.label, 14));
    const std::string value = choiceText(c, c.values[c.chosen]) + (c.chosen != c.was ? " *" : "");
    print(row, 18, on ? kWhite : kLightCyan, padded(value, 23));
  }
  // These rules cross row 2, so they come after the blank text written there.
  pc::drawLine(pc::Coord(8), pc::Coord(10), pc::Coord(311), pc::Coord(10), pc::Colour(kCyan));
  pc::drawLine(pc::Coord(8), pc::Coord(12), pc::Coord(311), pc::Coord(12), pc::Colour(kCyan));
  // The chosen line framed, as a bar of its day.
  const int top = (rowOf(s, s.selected) - 1) * 8 - 1;
  // The frame lies one pixel outside its row: row 4 covers pixels 24-31 and the box runs from 23
  // to 32. Its edges touch the neighbouring rows, which is why it follows all the text.
  pc::drawBox(pc::Coord(20), pc::Coord(top), pc::Coord(316), pc::Coord(top + 9), pc::Colour(kCyan));
  // The pointer: a small arrow.
  static const char* const kArrow[] = {"X", "XX", "XWX", "XWWX", "XWWWX", "XWWXX", "XXWX", "   X"};
  for (int dy = 0; dy < 8; ++dy)
    for (int dx = 0; kArrow[dy][dx]; ++dx)
      if (kArrow[dy][dx] != ' ')
        pc::setPixel(pc::Coord(pointerX + dx), pc::Coord(pointerY + dy),
                     pc::Colour(kArrow[dy][dx] == 'W' ? kWhite : kBlack));
}

// Wraps at both ends. Adding n first keeps the unsigned sum from going below zero: with 5 values,
// 0 stepped by -1 gives (0 + 5 + 4) % 5 = 4. `values` must not be empty, and `by` not below -n.
void step(SetupChoice& c, int by) {
  const std::size_t n = c.values.size();
  c.chosen = (c.chosen + n + static_cast<std::size_t>(by + static_cast<int>(n))) % n;
}

// Saved, the program ends; else the reason is shown and it goes on.
void save(Screen& s) {
  const std::string why = saveSetupChoices(s.choices, place().dir, place().shipped, place().settingsFile);
  if (why.empty()) pc::endProgram();
  s.message = why;
  s.messageColour = kLightRed;
}

}  // namespace

void setSetupScreenPlace(const std::string& dir, const std::string& shipped, const std::string& settingsFile) {
  place() = {dir, shipped, settingsFile};
}

void setupScreenMain() {
  Screen s;
  // A SetupError leaves `choices` empty, which selects the reason-only screen below.
  try {
    s.choices = setupChoices(place().dir, place().shipped, place().settingsFile);
  } catch (const SetupError& problem) {
    s.message = problem.what();
  }
  pc::setScreenMode(13);
  pc::setPaletteColour(0, kBackground);
  pc::clearScreen();
  if (s.choices.empty()) {
    // Nothing it can change: the reason, until a key.
    pc::clearScreen();
    // The reason is cut every 38 characters, not at words, on rows 4 to 19; what goes beyond 608
    // characters is not shown.
    print(1, 11, kYellow, "NEBULA RUN  SET-UP");
    for (std::size_t at = 0, row = 4; at < s.message.size() && row < 20; at += 38, ++row)
      print(static_cast<int>(row), 2, kLightRed, s.message.substr(at, 38));
    print(24, 2, kGrey, "Any key leaves");
    while (pc::readKey().empty()) pc::waitRefresh();
    pc::endProgram();
  }
  int x = 160, y = 100;
  bool wasDown = false, dirty = true;
  for (;;) {
    if (dirty) draw(s, x, y);
    dirty = false;
    pc::waitRefresh();
    std::int16_t px = 0, py = 0, left = 0, right = 0;
    pc::readPointerPosition(px, py);
    pc::readPointerButtons(left, right);
    if (px != x || py != y) {
      x = px;
      y = py;
      dirty = true;
    }
    {
      const bool down = left != 0;
      // Acts on the press alone, so a held button does not repeat.
      if (down && !wasDown) {
        // A click chooses a line; on the chosen line it changes the value.
        const std::size_t e = entryAt(s, y / 8 + 1);
        if (e < entries(s)) {
          s.message.clear();
          // Tested before `selected` moves, so the first click on a line just chooses it. Pixel
          // 143 steps back, 144 forward.
          if (e == s.selected && e < s.choices.size()) step(s.choices[e], x < 144 ? -1 : 1);
          s.selected = e;
          if (e == saveEntry(s)) save(s);
          if (e == leaveEntry(s)) pc::endProgram();
          dirty = true;
        }
      }
      // Must precede the `continue` for no key, or a held button would look like a new press on
      // each pass.
      wasDown = down;
      const std::string key = pc::readKey();
      if (key.empty()) continue;
      dirty = true;
      s.message.clear();
      // Cursor and function keys come as a zero character and a scan code; for other keys `scan`
      // stays 0 and matches none of the codes below.
      const bool extended = key.size() == 2 && key[0] == '\0';
      const int scan = extended ? static_cast<unsigned char>(key[1]) : 0;
      const bool isChoice = s.selected < s.choices.size();
      if (scan == 72) s.selected = (s.selected + entries(s) - 1) % entries(s);       // Up
      else if (scan == 80) s.selected = (s.selected + 1) % entries(s);               // Down
      else if (scan == 71) s.selected = 0;                                           // Home
      else if (scan == 79) s.selected = leaveEntry(s);                               // End
      else if (scan == 75 && isChoice) step(s.choices[s.selected], -1);              // Left
      else if ((scan == 77 || key == " ") && isChoice) step(s.choices[s.selected], 1);  // Right
      else if (scan == 68) save(s);                                                   // F10
      else if (key == "\x1b") pc::endProgram();
      else if (key == "\r") {
        if (isChoice) step(s.choices[s.selected], 1);
        else if (s.selected == saveEntry(s)) save(s);
        else pc::endProgram();
      }
    }
  }
}

}  // namespace apps
