/*
 * Compiles the line-based text into a bank of register values. Each line is split into words, and
 * its first word decides whether it opens a patch or adds settings to the open one, which are held
 * unpacked until the patch is complete. A patch has no end mark: the next program, family or drum
 * line closes it, or the end of the text. Any mistake throws with the source's name and a line
 * number, so the caller gets a whole bank or none.
 */
#include "formats/fm_bank_text.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace formats {
namespace {

// The settings as the text names them, one per field, before they are packed. The initial values
// stand for whatever an operator line leaves out.
struct Operator {
  int mult = 1, level = 0, attack = 15, decay = 0, sustain = 0, release = 15, wave = 0, ksl = 0;
  bool sustained = false, ksr = false, vibrato = false, tremolo = false;
  bool given = false;
};

struct Patch {
  // Points into the parser's own bank; it is filled only when the patch is finished.
  std::optional<FmPatch>* slot = nullptr;
  bool drum = false;
  // Where the patch starts, for mistakes that show only once it ends, such as a missing operator.
  int line = 0;
  bool fourOp = false, voiceGiven = false, noteGiven = false;
  int feedback = 0;
  int connection = 0;  // two operators: 0 fm, 1 am; four: bit 0 first pair, bit 1 second
  int transpose = 0, note = 0;
  Operator op[4];
};

// Good for one run, since the line count, bank and names are not reset. It refers to the caller's
// text rather than copying it, so the text must outlive it.
class Parser {
 public:
  Parser(const std::string& text, const std::string& where, FmBankNames* names)
      : text_(text), where_(where), namesOut_(names) {}

  FmBank run() {
    std::istringstream in(text_);
    std::string raw;
    while (std::getline(in, raw)) {
      ++line_;
      // getline strips only the newline, so a text with CRLF line ends would otherwise leave a
      // carriage return on its last word.
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      words_ = split(raw);
      at_ = 0;
      if (!words_.empty()) statement();
    }
    // No further statement closes the last patch, so it is checked and stored here.
    finish();
    // Family patches are a fallback only; a bank of nothing plays nothing.
    const auto given = [](const auto& slots) {
      return std::any_of(slots.begin(), slots.end(), [](const auto& p) { return p.has_value(); });
    };
    if (!given(bank_.program) && !given(bank_.family) && !given(bank_.drum))
      fail(0, "no patch: give at least one program, family or drum");
    // Reached only after the whole text has passed, so a failed parse leaves the caller's names as
    // they were.
    if (namesOut_) *namesOut_ = names_;
    return bank_;
  }

 private:
  [[noreturn]] void fail(int line, const std::string& what) const {
    throw FmBankTextError(where_ + ":" + std::to_string(line) + ": " + what);
  }
  [[noreturn]] void fail(const std::string& what) const { fail(line_, what); }

  // A quoted name becomes one word and keeps its quotes, which is how a name is told from a bare
  // word later. A # inside quotes belongs to the name; elsewhere it starts a comment, even right
  // after a word. So drum 36 "Kick #1" # low gives three words: drum, 36 and "Kick #1".
  std::vector<std::string> split(const std::string& raw) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < raw.size()) {
      const char c = raw[i];
      if (c == ' ' || c == '\t') {
        ++i;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        const std::size_t close = raw.find('"', i + 1);
        if (close == std::string::npos) fail("a name without its closing quote");
        out.push_back(raw.substr(i, close - i + 1));
        i = close + 1;
      } else {
        const std::size_t start = i;
        while (i < raw.size() && raw[i] != ' ' && raw[i] != '\t' && raw[i] != '#') ++i;
        out.push_back(raw.substr(start, i - start));
      }
    }
    return out;
  }

  // Needs a word with both quotes, which split() ensures for any word that begins with one.
  static std::string unquote(const std::string& w) { return w.substr(1, w.size() - 2); }

  bool more() const { return at_ < words_.size(); }
  std::string word(const char* what) {
    if (!more()) fail(std::string("missing ") + what);
    return words_[at_++];
  }
  // The number must use up the whole word, so 12x is refused. A value too large for long is
  // clamped by strtol and then fails the range test.
  int number(const char* what, int low, int high) {
    const std::string w = word(what);
    char* end = nullptr;
    const long v = std::strtol(w.c_str(), &end, 10);
    if (w.empty() || *end != '\0' || v < low || v > high)
      fail(std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
           std::to_string(high) + ", not '" + w + "'");
    return static_cast<int>(v);
  }
  bool yesNo(const char* what) {
    const std::string w = word(what);
    if (w == "yes") return true;
    if (w == "no") return false;
    fail(std::string(what) + " must be yes or no, not '" + w + "'");
  }
  Patch& current() {
    if (!patch_) fail("'" + words_[0] + "' outside a patch: start one with program, family or drum");
    return *patch_;
  }

  void statement() {
    const std::string head = word("a word");
    if (head == "program" || head == "family" || head == "drum") {
      // Stores the previous patch before the new slot is looked at. Without this, two program 5
      // patches in a row would get past the duplicate test below, as the first would not be in the
      // bank yet.
      finish();
      Patch p;
      p.line = line_;
      std::string* name = nullptr;
      if (head == "program") {
        // The text counts programs and families from 1 and the bank from 0, so program 1 fills
        // slot 0. Drum notes are used as they stand.
        const int n = number("program", 1, 128) - 1;
        p.slot = &bank_.program[n];
        name = &names_.program[n];
      } else if (head == "family") {
        const int n = number("family", 1, 16) - 1;
        p.slot = &bank_.family[n];
        name = &names_.family[n];
      } else {
        const int n = number("drum note", 0, 127);
        p.drum = true;
        p.slot = &bank_.drum[n];
        name = &names_.drum[n];
      }
      if (*p.slot) fail(head + " " + words_[1] + " is given twice");
      if (more() && words_[at_].front() == '"') *name = unquote(words_[at_++]);
      patch_ = p;
    } else if (head == "voice") {
      Patch& p = current();
      const std::string ops = word("2op or 4op");
      if (ops != "2op" && ops != "4op") fail("voice takes 2op or 4op, not '" + ops + "'");
      p.fourOp = ops == "4op";
      p.voiceGiven = true;
      while (more()) {
        const std::string key = word("a setting");
        if (key == "feedback") {
          p.feedback = number("feedback", 0, 7);
        } else if (key == "connection") {
          const std::string c = word("a connection");
          static const char* two[] = {"fm", "am"};
          static const char* four[] = {"fm-fm", "am-fm", "fm-am", "am-am"};
          // The position in the list is the value itself, so the order of the names matters: am-fm
          // is 1, which sets bit 0 for the first pair, and fm-am is 2, which sets bit 1 for the
          // second.
          int found = -1;
          for (int i = 0; i < (p.fourOp ? 4 : 2); ++i)
            if (c == (p.fourOp ? four[i] : two[i])) found = i;
          if (found < 0)
            fail("connection of a " + ops + " voice is " + (p.fourOp ? "fm-fm, am-fm, fm-am or am-am" : "fm or am") +
                 ", not '" + c + "'");
          p.connection = found;
        } else {
          fail("voice knows feedback and connection, not '" + key + "'");
        }
      }
    } else if (head == "transpose") {
      Patch& p = current();
      if (p.drum) fail("a drum has a fixed note, not a transpose");
      p.transpose = number("transpose", -48, 48);
    } else if (head == "note") {
      Patch& p = current();
      if (!p.drum) fail("only a drum has a fixed note");
      p.note = number("note", 0, 127);
      p.noteGiven = true;
    } else if (head.size() == 3 && head[0] == 'o' && head[1] == 'p' && head[2] >= '1' && head[2] <= '4') {
      Patch& p = current();
      const int n = head[2] - '1';
      // The voice line decides whether op3 and op4 are allowed, so it has to come first.
      if (!p.voiceGiven) fail("give the voice line before the operators");
      if (n >= (p.fourOp ? 4 : 2)) fail(head + " in a voice of " + (p.fourOp ? "four" : "two") + " operators");
      Operator& o = p.op[n];
      if (o.given) fail(head + " is given twice");
      o.given = true;
      while (more()) {
        const std::string key = word("a setting");
        if (key == "mult") o.mult = number("mult", 0, 15);
        else if (key == "level") o.level = number("level", 0, 63);
        else if (key == "attack") o.attack = number("attack", 0, 15);
        else if (key == "decay") o.decay = number("decay", 0, 15);
        else if (key == "sustain") o.sustain = number("sustain", 0, 15);
        else if (key == "release") o.release = number("release", 0, 15);
        else if (key == "wave") o.wave = number("wave", 0, 7);
        else if (key == "ksl") o.ksl = number("ksl", 0, 3);
        else if (key == "sustained") o.sustained = yesNo("sustained");
        else if (key == "ksr") o.ksr = yesNo("ksr");
        else if (key == "vibrato") o.vibrato = yesNo("vibrato");
        else if (key == "tremolo") o.tremolo = yesNo("tremolo");
        else fail("an operator has no setting '" + key + "'");
      }
    } else {
      fail("unknown word '" + head + "'");
    }
  }

  // Turns the patch being read into registers.
  void finish() {
    // Nothing is open before the first patch of a text.
    if (!patch_) return;
    const Patch& p = *patch_;
    if (!p.voiceGiven) fail(p.line, "the patch has no voice line");
    const int ops = p.fourOp ? 4 : 2;
    for (int i = 0; i < ops; ++i)
      if (!p.op[i].given) fail(p.line, "the patch lacks op" + std::to_string(i + 1));
    if (p.drum && !p.noteGiven) fail(p.line, "a drum needs the note it sounds at");
    FmPatch out;
    out.fourOp = p.fourOp;
    out.transpose = static_cast<std::int8_t>(p.transpose);
    out.note = static_cast<std::uint8_t>(p.note);
    // Feedback sits above the connection bit: feedback 5 with am gives 5 * 2 + 1 = 11. With four
    // operators the second pair's bit goes into the partner channel's byte, without feedback.
    out.connection[0] = static_cast<std::uint8_t>(p.feedback << 1 | (p.connection & 1));
    out.connection[1] = static_cast<std::uint8_t>(p.fourOp ? (p.connection >> 1) & 1 : 0);
    for (int i = 0; i < ops; ++i) {
      const Operator& o = p.op[i];
      // The ranges checked while reading keep each field within its bits, so none spills into its
      // neighbour. Attack 15 with decay 3 packs to F3h; tremolo with mult 2 packs to 82h.
      out.op[i] = FmOperator{
          static_cast<std::uint8_t>(o.tremolo << 7 | o.vibrato << 6 | o.sustained << 5 | o.ksr << 4 | o.mult),
          static_cast<std::uint8_t>(o.ksl << 6 | o.level), static_cast<std::uint8_t>(o.attack << 4 | o.decay),
          static_cast<std::uint8_t>(o.sustain << 4 | o.release), static_cast<std::uint8_t>(o.wave)};
    }
    *p.slot = out;
    // Marks the patch as closed, so a later call does not store it again.
    patch_.reset();
  }

  const std::string& text_;
  std::string where_;
  FmBankNames* namesOut_;
  int line_ = 0;
  std::vector<std::string> words_;
  std::size_t at_ = 0;
  std::optional<Patch> patch_;
  FmBank bank_;
  FmBankNames names_;
};

}  // namespace

FmBank parseFmBankText(const std::string& text, const std::string& where, FmBankNames* names) {
  return Parser(text, where, names).run();
}

}  // namespace formats
