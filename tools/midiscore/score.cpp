/*
 * Turns score text into per-track lists of MIDI events with absolute tick times. The lexer cuts
 * the text into tokens, and the parser walks them once at the top level: patterns are stored as
 * token ranges, while a track is unfolded at once by re-reading ranges for each repeat or play. A
 * voice carries the running time and settings through that recursion. Events are stored in the
 * order they are made, not sorted by time, since a note's end is stored along with its start. At
 * the end all tracks must prove equally long and finish on a bar line.
 */
#include "tools/midiscore/score.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

namespace midiscore {
namespace {

// The quoted flag keeps a name such as "}" from being taken for syntax.
struct Token {
  std::string text;
  int line = 0;
  bool quoted = false;
};

// Drops white space and comments but keeps line numbers for messages. "[C4 E4]:8" becomes "[",
// "C4", "E4" and "]:8", so a chord's length and marks arrive with its closing bracket.
std::vector<Token> lex(const std::string& text, const std::string& what) {
  std::vector<Token> tokens;
  int line = 1;
  std::size_t i = 0;
  auto isDelimiter = [](char c) { return c == '{' || c == '}' || c == '[' || c == '|'; };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      const std::size_t end = text.find('"', i + 1);
      // A quoted name must close on its own line. With no newline left, find gives npos, which is
      // never below end, so a name on the last line passes.
      if (end == std::string::npos || text.find('\n', i + 1) < end) {
        throw ScoreError(what + ":" + std::to_string(line) + ": unterminated quoted name");
      }
      tokens.push_back({text.substr(i + 1, end - i - 1), line, true});
      i = end + 1;
    } else if (isDelimiter(c)) {
      tokens.push_back({std::string(1, c), line, false});
      ++i;
    } else {
      const std::size_t start = i;
      ++i;  // a ']' starts a token that carries the chord's length
      // '#' inside a token is a sharp; only at a token's start does it begin a comment.
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && !isDelimiter(text[i]) &&
             text[i] != '"' && text[i] != ']') {
        ++i;
      }
      tokens.push_back({text.substr(start, i - start), line, false});
    }
  }
  return tokens;
}

// Fixed MIDI note numbers; parsePitch returns them as they are, untouched by transpose.
const std::map<std::string, int>& drumNames() {
  static const std::map<std::string, int> names = {
      {"kick", 36},   {"rim", 37},     {"snare", 38},  {"clap", 39},   {"snare2", 40}, {"tomfloor", 41},
      {"hat", 42},    {"phat", 44},    {"tomlo", 45},  {"ohat", 46},   {"tommid", 47}, {"tomhi", 50},
      {"crash", 49},  {"ride", 51},    {"china", 52},  {"bell", 53},   {"tamb", 54},   {"splash", 55},
      {"cowbell", 56}, {"crash2", 57}, {"shaker", 70},
  };
  return names;
}

// Indexes into the parser's tokens_, with end at the closing brace and so not part of the body.
struct Pattern {
  std::size_t begin = 0, end = 0;  // token range of the body
};

class Parser {
 public:
  Parser(std::vector<Token> tokens, std::string what) : tokens_(std::move(tokens)), what_(std::move(what)) {}

  // Moves the score out, so a parser can run only once.
  Score run() {
    while (pos_ < tokens_.size()) topLevel();
    finish();
    return std::move(score_);
  }

 private:
  // The playing state of one track. It goes by reference through nested patterns and repeats, so a
  // length, velocity, gate or transpose set inside one stays in force after it.
  struct Voice {
    Track* track = nullptr;
    int velocity = 96;
    int gate = 90;  // percent
    int transpose = 0;
    // Ticks of the last length given, used by notes that give none; topLevel starts it at a
    // quarter note.
    std::uint32_t duration = 0;
    // Current time in ticks from the start of the track; only playNotes advances it.
    std::uint32_t at = 0;
    bool channelSet = false;
  };

  [[noreturn]] void fail(const Token& t, const std::string& message) const {
    throw ScoreError(what_ + ":" + std::to_string(t.line) + ": " + message);
  }
  [[noreturn]] void failHere(const std::string& message) const {
    fail(pos_ < tokens_.size() ? tokens_[pos_] : tokens_.back(), message);
  }

  // The reference stays valid across later calls because tokens_ is not changed once the parser is
  // built.
  const Token& next(const char* expected) {
    if (pos_ >= tokens_.size()) {
      throw ScoreError(what_ + ": the score ends where " + std::string(expected) + " should follow");
    }
    return tokens_[pos_++];
  }

  static std::optional<long> wholeNumber(const std::string& s) {
    // Nine characters at most keep the value within a 32-bit long, so stol cannot overflow.
    if (s.empty() || s.size() > 9) return std::nullopt;
    std::size_t i = s[0] == '-' ? 1 : 0;
    // A lone minus sign is not a number.
    if (i == s.size()) return std::nullopt;
    for (std::size_t k = i; k < s.size(); ++k) {
      if (!std::isdigit(static_cast<unsigned char>(s[k]))) return std::nullopt;
    }
    return std::stol(s);
  }

  long number(long lo, long hi, const char* what) {
    const Token& t = next(what);
    const auto v = wholeNumber(t.text);
    if (!v || *v < lo || *v > hi) {
      fail(t, std::string(what) + " must be a whole number from " + std::to_string(lo) + " to " +
                  std::to_string(hi) + ", not '" + t.text + "'");
    }
    return *v;
  }

  void expect(const char* text) {
    const Token& t = next(text);
    if (t.quoted || t.text != text) fail(t, std::string("expected '") + text + "', found '" + t.text + "'");
  }

  // The token range of a { ... } block whose '{' is next.
  std::pair<std::size_t, std::size_t> block() {
    expect("{");
    const std::size_t begin = pos_;
    int depth = 1;
    while (pos_ < tokens_.size()) {
      const Token& t = tokens_[pos_++];
      if (t.quoted) continue;
      if (t.text == "{") ++depth;
      // With '{' at index 5 and its '}' at 8 the result is {6, 8}, and pos_ is left at 9, just
      // past the block. An empty block gives begin equal to end.
      if (t.text == "}" && --depth == 0) return {begin, pos_ - 1};
    }
    // Reports the line of the opening brace, as the end of the file would say little about where
    // the mistake is.
    fail(tokens_[begin - 1], "'{' without its '}'");
  }

  void topLevel() {
    const Token& t = next("a statement");
    if (t.quoted) fail(t, "unexpected name \"" + t.text + "\"");
    if (t.text == "title") {
      score_.title = next("a title").text;
    } else if (t.text == "tempo") {
      if (started_) fail(t, "tempo must come before the first track");
      score_.tempo = static_cast<double>(number(20, 400, "tempo"));
    } else if (t.text == "time") {
      // Bar lines are checked while a track unfolds, so the metre must not change once one has
      // been read.
      if (started_) fail(t, "time must come before the first track");
      const Token& sig = next("a time signature");
      const std::size_t slash = sig.text.find('/');
      const auto n = slash == std::string::npos ? std::nullopt : wholeNumber(sig.text.substr(0, slash));
      const auto d = slash == std::string::npos ? std::nullopt : wholeNumber(sig.text.substr(slash + 1));
      if (!n || !d || *n < 1 || *n > 32 || (*d != 2 && *d != 4 && *d != 8 && *d != 16)) {
        fail(sig, "time signature must read like 4/4, 3/4 or 6/8");
      }
      score_.beatsPerBar = static_cast<int>(*n);
      score_.beatUnit = static_cast<int>(*d);
    } else if (t.text == "resolution") {
      if (started_) fail(t, "resolution must come before the first track");
      score_.resolution = static_cast<int>(number(24, 3840, "resolution"));
      // This also makes resolution * 4 divisible by every beat unit allowed above, so barTicks()
      // is exact and never zero: 24 in 6/8 gives 24 * 4 * 6 / 8 = 72 ticks.
      if (score_.resolution % 24 != 0) fail(t, "resolution must be a multiple of 24 (for triplets)");
    } else if (t.text == "pattern") {
      const Token& name = next("a pattern name");
      if (patterns_.count(name.text)) fail(name, "pattern '" + name.text + "' is defined twice");
      const auto range = block();
      // Only the braces have been checked so far; the contents are read when a track plays the
      // pattern. A pattern may therefore play one defined further down, as long as both stand
      // before the track.
      patterns_[name.text] = Pattern{range.first, range.second};
    } else if (t.text == "track") {
      started_ = true;
      const Token& name = next("a track name");
      score_.tracks.push_back(Track{name.text, 0, {}});
      Voice voice;
      // The pointer holds while the body runs, since tracks are added only here at the top level.
      voice.track = &score_.tracks.back();
      voice.duration = static_cast<std::uint32_t>(score_.resolution);
      trackLines_.push_back(name.line);
      const auto range = block();
      const std::size_t after = pos_;
      body(voice, range.first, range.second, 0);
      pos_ = after;
      lengths_.push_back(voice.at);
    } else {
      fail(t, "unknown statement '" + t.text + "'");
    }
  }

  // Adds up the parts of a length. At resolution 480, "4.+8" is 480 * 3 / 2 = 720 plus 240, so 960
  // ticks, and "8t" is 240 * 2 / 3 = 160.
  std::uint32_t parseDuration(const Token& t, const std::string& text) {
    std::uint32_t total = 0;
    std::size_t i = 0;
    while (true) {
      std::size_t j = i;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      const auto n = wholeNumber(text.substr(i, j - i));
      // An empty part fails here too, which covers a bare ':' and a trailing '+'.
      if (!n || (*n != 1 && *n != 2 && *n != 4 && *n != 8 && *n != 16 && *n != 32 && *n != 64)) {
        fail(t, "length must be 1, 2, 4, 8, 16, 32 or 64 (with '.' or 't'), not '" + text + "'");
      }
      long ticks = score_.resolution * 4L;
      // At resolution 24 a whole note has 96 ticks: a 32nd is 3 of them, but a 64th does not
      // divide evenly and is refused.
      if (ticks % *n != 0) fail(t, "length '" + text + "' is not a whole number of ticks");
      ticks /= *n;
      if (j < text.size() && text[j] == '.') {
        ticks = ticks * 3 / 2;
        ++j;
      } else if (j < text.size() && text[j] == 't') {
        if (ticks * 2 % 3 != 0) fail(t, "triplet length '" + text + "' is not a whole number of ticks");
        ticks = ticks * 2 / 3;
        ++j;
      }
      total += static_cast<std::uint32_t>(ticks);
      if (j == text.size()) break;
      if (text[j] != '+') fail(t, "bad length '" + text + "'");
      i = j + 1;
    }
    return total;
  }

  // Pitch text -> MIDI note, or nullopt for a rest.
  std::optional<int> parsePitch(const Token& t, const std::string& text, const Voice& voice) {
    if (text == "r") return std::nullopt;
    // Drums are looked up before notes because "clap" or "bell" would otherwise be read as the
    // letters C and B and fail for want of an octave.
    const auto drum = drumNames().find(text);
    if (drum != drumNames().end()) return drum->second;
    // Semitones above C, indexed from A. "Bb3" starts at 11, drops to 10 for the flat and gains (3
    // + 1) * 12, giving 58; C4 gives 60.
    static const int semitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (text.empty()) fail(t, "missing note");
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (letter < 'A' || letter > 'G') fail(t, "'" + text + "' is neither a note, a drum nor a rest");
    int note = semitones[letter - 'A'];
    std::size_t i = 1;
    while (i < text.size() && (text[i] == '#' || text[i] == 'b')) note += text[i++] == '#' ? 1 : -1;
    // Everything after the accidentals must be the octave, so stray characters fail here. It may
    // be negative: C-1 is note 0.
    const auto octave = wholeNumber(text.substr(i));
    if (!octave) fail(t, "note '" + text + "' needs an octave, like C4");
    note += static_cast<int>((*octave + 1) * 12) + voice.transpose;
    if (note < 0 || note > 127) fail(t, "note '" + text + "' is outside the MIDI range");
    return note;
  }

  void emit(Voice& v, std::uint32_t tick, int order, std::vector<std::uint8_t> bytes) {
    // A runaway repeat would otherwise eat all memory before anything fails.
    if (++eventCount_ > kMaxEvents) {
      throw ScoreError(what_ + ": more than " + std::to_string(kMaxEvents) + " events; check the repeats");
    }
    v.track->events.push_back(Event{tick, order, std::move(bytes)});
  }

  void controller(Voice& v, int number, int value) {
    // Order 1 puts the change after the notes ending on this tick and before those starting, so it
    // is in place for the new notes.
    emit(v, v.at, 1,
         {static_cast<std::uint8_t>(0xB0 | v.track->channel), static_cast<std::uint8_t>(number),
          static_cast<std::uint8_t>(value)});
  }

  // Plays the notes together at the current time, then moves the time on by one length; with no
  // notes it is a rest. The suffix is an optional ':' and length followed by '!' and '~' in either
  // order, as in ":8!~". Marks put before the length are refused.
  void playNotes(Voice& v, const Token& t, const std::vector<int>& notes, const std::string& suffix) {
    std::string rest = suffix;
    bool accent = false, held = false;
    while (!rest.empty() && (rest.back() == '!' || rest.back() == '~')) {
      (rest.back() == '!' ? accent : held) = true;
      rest.pop_back();
    }
    if (!rest.empty()) {
      if (rest[0] != ':') fail(t, "expected ':' and a length after the note, found '" + rest + "'");
      // Stored in the voice, so the length carries over to later notes.
      v.duration = parseDuration(t, rest.substr(1));
    }
    // Rests pass without a channel because they emit no event.
    if (!notes.empty() && !v.channelSet) fail(t, "set the track's channel before its first note");
    // With gate 90 a note of 240 ticks sounds for 216. At least one tick must remain: an end on
    // the same tick as its own start would be sorted before it and leave the note hanging.
    const std::uint32_t sounding =
        held ? v.duration : std::max<std::uint32_t>(1, v.duration * static_cast<std::uint32_t>(v.gate) / 100);
    // An accent lifts velocity 96 to 120, and 110 only to the limit of 127.
    const int velocity = std::min(127, v.velocity + (accent ? 24 : 0));
    for (int n : notes) {
      const auto ch = static_cast<std::uint8_t>(v.track->channel);
      emit(v, v.at, 2,
           {static_cast<std::uint8_t>(0x90 | ch), static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(velocity)});
      // Note on with velocity 0 means note off in MIDI. It shares the status byte of the note on,
      // which lets the file writer leave out repeated status bytes.
      emit(v, v.at + sounding, 0, {static_cast<std::uint8_t>(0x90 | ch), static_cast<std::uint8_t>(n), 0});
    }
    v.at += v.duration;
    if (v.at > kMaxTicks) fail(t, "the track runs longer than a MIDI file can hold");
  }

  // Unfolds the tokens from begin up to end into events. The local index i is the cursor here, not
  // pos_, so the same range can be run any number of times. Each pass starts with the voice as the
  // previous one left it.
  void body(Voice& v, std::size_t begin, std::size_t end, int depth) {
    if (depth > 16) fail(tokens_[begin], "patterns nested more than 16 deep (a pattern that plays itself?)");
    // Entering a body counts as a step even when it is empty, because nested empty repeats emit
    // nothing and the event limit would not stop them.
    if (++steps_ > kMaxSteps) fail(tokens_[begin], "the repeats unfold into far too much music");
    std::size_t i = begin;
    auto take = [&](const char* what) -> const Token& {
      // Stopping at end keeps a command from taking its argument from beyond the closing brace.
      // Index i - 1 exists, as the command word has already been read.
      if (i >= end) fail(tokens_[i - 1], std::string("missing ") + what);
      return tokens_[i++];
    };
    auto takeNumber = [&](long lo, long hi, const char* what) {
      const Token& t = take(what);
      const auto n = wholeNumber(t.text);
      if (!n || *n < lo || *n > hi) {
        fail(t, std::string(what) + " must be a whole number from " + std::to_string(lo) + " to " +
                    std::to_string(hi) + ", not '" + t.text + "'");
      }
      return static_cast<int>(*n);
    };
    while (i < end) {
      const Token& t = tokens_[i++];
      if (++steps_ > kMaxSteps) fail(t, "the repeats unfold into far too much music");
      const std::string& w = t.text;
      if (t.quoted) fail(t, "unexpected name \"" + w + "\"");
      if (w == "|") {
        // A bar line only checks the time and never moves it. In 4/4 at resolution 480 a bar has
        // 1920 ticks, so tick 2160 is reported as 240 ticks into bar 2.
        if (v.at % score_.barTicks() != 0) {
          fail(t, "bar line falls " + std::to_string(v.at % score_.barTicks()) + " ticks into bar " +
                      std::to_string(v.at / score_.barTicks() + 1));
        }
      } else if (w == "channel") {
        // Channels are 1 to 16 in the text and 0 to 15 in the status byte. Events already emitted
        // keep the channel they were built with.
        v.track->channel = takeNumber(1, 16, "channel") - 1;
        v.channelSet = true;
      } else if (w == "program") {
        const int p = takeNumber(1, 128, "program");
        if (!v.channelSet) fail(t, "set the track's channel before its program");
        emit(v, v.at, 1, {static_cast<std::uint8_t>(0xC0 | v.track->channel), static_cast<std::uint8_t>(p - 1)});
      } else if (w == "volume" || w == "pan" || w == "reverb" || w == "chorus") {
        const int value = takeNumber(0, 127, w.c_str());
        if (!v.channelSet) fail(t, "set the track's channel before its " + w);
        controller(v, w == "volume" ? 7 : w == "pan" ? 10 : w == "reverb" ? 91 : 93, value);
      } else if (w == "velocity") {
        v.velocity = takeNumber(1, 127, "velocity");
      } else if (w == "gate") {
        v.gate = takeNumber(1, 100, "gate");
      } else if (w == "transpose") {
        // Replaces the earlier transpose rather than adding to it, and applies to notes read from
        // here on.
        v.transpose = takeNumber(-48, 48, "transpose");
      } else if (w == "repeat") {
        const int times = takeNumber(1, 64, "repeat count");
        // block() reads through pos_, so pos_ is lent this body's position and then put back; i
        // moves on past the repeated block.
        const std::size_t save = pos_;
        pos_ = i;
        const auto range = block();
        i = pos_;
        pos_ = save;
        if (i > end) fail(t, "repeat block runs past its enclosing block");
        for (int k = 0; k < times; ++k) body(v, range.first, range.second, depth + 1);
      } else if (w == "play") {
        const Token& name = take("a pattern name");
        const auto p = patterns_.find(name.text);
        if (p == patterns_.end()) fail(name, "no pattern named '" + name.text + "' (define it before the tracks)");
        int times = 1;
        // An optional count such as "x4". No note or drum name starts with x, so it cannot be
        // mistaken for the next note.
        if (i < end && tokens_[i].text.size() > 1 && tokens_[i].text[0] == 'x' && !tokens_[i].quoted) {
          const auto n = wholeNumber(tokens_[i].text.substr(1));
          if (!n || *n < 1 || *n > 64) fail(tokens_[i], "repeat count after 'x' must be 1 to 64");
          times = static_cast<int>(*n);
          ++i;
        }
        for (int k = 0; k < times; ++k) body(v, p->second.begin, p->second.end, depth + 1);
      } else if (w.size() > 1 && w[0] == 'v' && wholeNumber(w.substr(1))) {
        const long vel = *wholeNumber(w.substr(1));
        if (vel < 1 || vel > 127) fail(t, "velocity must be 1 to 127");
        v.velocity = static_cast<int>(vel);
      } else if (w == "[") {
        // Pitches are collected first because the length comes only with the closing bracket. A
        // length on a single chord note, as in "[C4:8 E4]", fails as a bad octave.
        std::vector<int> notes;
        while (true) {
          const Token& n = take("']' closing the chord");
          if (n.text[0] == ']') {
            if (notes.empty()) fail(n, "empty chord");
            playNotes(v, n, notes, n.text.substr(1));
            break;
          }
          const auto pitch = parsePitch(n, n.text, v);
          if (!pitch) fail(n, "a rest cannot be part of a chord");
          notes.push_back(*pitch);
        }
      } else if (w == "{" || w == "}" || w[0] == ']') {
        fail(t, "unexpected '" + w + "'");
      } else {
        // Splits "C#4:8." into the pitch "C#4" and the suffix ":8."; a plain "A2" leaves an empty
        // suffix and keeps the current length.
        std::size_t cut = w.find_first_of(":!~", 1);
        if (cut == std::string::npos) cut = w.size();
        const auto pitch = parsePitch(t, w.substr(0, cut), v);
        std::vector<int> notes;
        if (pitch) notes.push_back(*pitch);
        playNotes(v, t, notes, w.substr(cut));
      }
    }
  }

  // Checks what can be judged only once every track is unfolded, then sets the common length that
  // the file writer uses as the end of each track.
  void finish() {
    if (score_.tracks.empty()) throw ScoreError(what_ + ": the score has no tracks");
    const std::uint32_t length = *std::max_element(lengths_.begin(), lengths_.end());
    for (std::size_t i = 0; i < score_.tracks.size(); ++i) {
      const std::string where = what_ + ":" + std::to_string(trackLines_[i]) + ": track \"" + score_.tracks[i].name + "\"";
      if (lengths_[i] % score_.barTicks() != 0) {
        throw ScoreError(where + " ends inside a bar; every track must end on a bar line");
      }
      if (lengths_[i] != length) {
        throw ScoreError(where + " is " + std::to_string(lengths_[i] / score_.barTicks()) + " bars long, the longest " +
                         std::to_string(length / score_.barTicks()) + "; all tracks must end together for the loop");
      }
    }
    // Reached when every track has length 0, since those pass the checks above.
    if (length == 0) throw ScoreError(what_ + ": the score is empty");
    score_.length = length;
  }

  static constexpr std::size_t kMaxEvents = 200'000;
  static constexpr std::uint32_t kMaxTicks = 1u << 27;  // delta times hold 28 bits

  std::vector<Token> tokens_;
  std::string what_;
  std::size_t eventCount_ = 0;
  static constexpr std::size_t kMaxSteps = 5'000'000;
  // Bodies entered and tokens read, summed over the whole score.
  std::size_t steps_ = 0;
  std::size_t pos_ = 0;
  bool started_ = false;
  Score score_;
  std::map<std::string, Pattern> patterns_;
  // lengths_ and trackLines_ run parallel to score_.tracks, one entry per track.
  std::vector<std::uint32_t> lengths_;
  std::vector<int> trackLines_;
};

}  // namespace

// A text holding nothing but comments and white space counts as empty.
Score parseScore(const std::string& text, const std::string& what) {
  auto tokens = lex(text, what);
  if (tokens.empty()) throw ScoreError(what + ": the score is empty");
  return Parser(std::move(tokens), what).run();
}

}  // namespace midiscore
