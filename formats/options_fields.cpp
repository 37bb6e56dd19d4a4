/*
 * Splits comma- and CR-delimited text into fields with their places. readOptionsField pulls bytes
 * through a counting wrapper, so its places are relative to where that call began.
 * splitOptionsFields calls it repeatedly on one source, which keeps its position between calls,
 * and shifts the places to offsets in the whole string.
 */
#include "formats/options_fields.h"

#include <algorithm>

namespace formats {
namespace {

// Counts the bytes taken, so that places are known whatever the source.
class Counted {
 public:
  explicit Counted(FieldBytes& in) : in_(in) {}
  int next() {
    const int c = in_.next();
    if (c != FieldBytes::kEndOfBytes) ++at_;
    return c;
  }
  // Only for a byte that next() counted: the end marker never was, so giving it back would put
  // every later place one too low.
  void giveBack(int c) {
    in_.giveBack(c);
    --at_;
  }
  std::size_t at() const { return at_; }  // the place of the next byte

 private:
  FieldBytes& in_;
  std::size_t at_ = 0;
};

}  // namespace

OptionsField readOptionsField(FieldBytes& source, std::size_t longest) {
  constexpr int kEnd = FieldBytes::kEndOfBytes;
  Counted in(source);
  OptionsField f;
  int c = in.next();
  while (c == ' ' || c == '\t' || c == '\n') c = in.next();
  if (c == kEnd) {
    f.status = OptionsField::Status::PastEnd;
    return f;
  }
  f.first = in.at() - 1;
  auto keep = [&](int ch) {
    if (f.text.size() >= longest) return false;
    f.text += static_cast<char>(ch);
    return true;
  };
  // A CR takes the line feed after it.
  auto endOfLine = [&] {
    const int after = in.next();
    if (after != '\n' && after != kEnd) in.giveBack(after);
  };
  int delimiter = kEnd;
  if (c == '"') {
    f.quoted = true;
    f.start = in.at();
    int before = c;
    for (c = in.next(); c != '"' && c != kEnd; before = c, c = in.next()) {
      if ((c != '\n' || before == '\r') && !keep(c)) {
        f.status = OptionsField::Status::TooLong;
        return f;
      }
    }
    // The closing quote was counted but the end is not, so `"ab"` and an unclosed `"ab` both give
    // start 1 and end 3.
    f.end = c == kEnd ? in.at() : in.at() - 1;
    if (c == '"') {
      for (c = in.next(); c != ',' && c != '\r' && c != kEnd; c = in.next()) {
      }
      delimiter = c;
    }
  } else {
    f.start = f.first;
    f.end = f.start;
    for (; c != ',' && c != '\r' && c != kEnd; c = in.next()) {
      // Blanks leave the end where it was: `ab  ,` ends at 2.
      if (c != ' ') f.end = in.at();
      if (c != '\n' && !keep(c)) {
        f.status = OptionsField::Status::TooLong;
        return f;
      }
    }
    delimiter = c;
    while (!f.text.empty() && f.text.back() == ' ') f.text.pop_back();
  }
  if (delimiter == '\r') endOfLine();
  f.endsLine = delimiter != ',';
  return f;
}

std::vector<PlacedOptionsField> splitOptionsFields(const std::string& bytes, std::size_t count) {
  class FromString : public FieldBytes {
   public:
    explicit FromString(const std::string& bytes) : bytes_(bytes) {}
    int next() override { return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_++]) : kEndOfBytes; }
    void giveBack(int) override { --at_; }
    std::size_t at() const { return at_; }

   private:
    const std::string& bytes_;
    std::size_t at_ = 0;
  } in(bytes);
  std::vector<PlacedOptionsField> fields;
  while (fields.size() < count) {
    const std::size_t base = in.at();
    // No field can outgrow the whole string, so TooLong cannot arise here.
    OptionsField f = readOptionsField(in, bytes.size());
    if (f.status != OptionsField::Status::Read) break;
    f.first += base;
    f.start += base;
    f.end += base;
    const auto line = std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(f.first), '\n');
    fields.push_back({std::move(f), 1 + static_cast<int>(line)});
  }
  return fields;
}

}  // namespace formats
