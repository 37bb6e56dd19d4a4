// The one split of options.dat's fields, which the PC's text input and the
// set-up program both use.
#include "formats/options_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using formats::OptionsField;

// Checks how the bytes of an options file are cut into fields, first with whole texts split at
// once and then with single reads from a source that tracks its position. The table pairs each
// text with the cleaned value and the raw byte range of every field, since the two differ wherever
// line feeds are dropped. The later tests pin down how many bytes a read consumes, because the
// next read goes on from that place.
struct Expected {
  std::string text;
  std::string replaced;  // the bytes a new value would replace
  // False after a comma; true after a CR and also at the end of the input.
  bool endsLine;
  int line;
};

TEST(OptionsFields, SplitAsTheProgramsRead) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<Expected> fields;
  };
  const Case cases[] = {
      {"blanks around a value", "  on  \r\n", {{"on", "on", true, 1}}},
      {"quoted field keeps its comma", "\"a, b\",x\r\n", {{"a, b", "a, b", false, 1}, {"x", "x", true, 1}}},
      {"text after a closing quote is skipped", "\"q\" junk,next\r\n", {{"q", "q", false, 1}, {"next", "next", true, 1}}},
      {"tabs before, blanks inside", "\tab  c ,d\r\n", {{"ab  c", "ab  c", false, 1}, {"d", "d", true, 1}}},
      {"bare LF lines run together", "label\nvalue\nother,last\n",
       {{"labelvalueother", "label\nvalue\nother", false, 1}, {"last", "last\n", true, 3}}},
      {"CR alone ends a field", "one\rtwo\r\n", {{"one", "one", true, 1}, {"two", "two", true, 1}}},
      {"no line end at the end", "a,b", {{"a", "a", false, 1}, {"b", "b", true, 1}}},
      {"quote running into the end", "\"open", {{"open", "open", true, 1}}},
      {"empty line is an empty field", "a\r\n\r\nb\r\n", {{"a", "a", true, 1}, {"", "", true, 2}, {"b", "b", true, 3}}},
      {"only blanks go from the end, a tab stays", "ab \t \r\nc\t,d\r\n",
       {{"ab \t", "ab \t", true, 1}, {"c\t", "c\t", false, 2}, {"d", "d", true, 2}}},
      {"CR LF inside quotes is kept", "\"a\r\nb\",c\r\n", {{"a\r\nb", "a\r\nb", false, 1}, {"c", "c", true, 2}}},
      {"a bare LF inside quotes is dropped", "\"a\nb\",c\r\n", {{"ab", "a\nb", false, 1}, {"c", "c", true, 2}}},
      {"nothing but blanks and line feeds", " \n\t\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto fields = formats::splitOptionsFields(c.bytes, 100);
    ASSERT_EQ(fields.size(), c.fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const OptionsField& f = fields[i].field;
      EXPECT_EQ(f.text, c.fields[i].text);
      // start and end are byte offsets, end exclusive, and leave the quotes out, whereas first is
      // at the opening quote. For "last\n" the range keeps the line feed that the text lacks.
      EXPECT_EQ(c.bytes.substr(f.start, f.end - f.start), c.fields[i].replaced);
      EXPECT_EQ(f.quoted, c.bytes[f.first] == '"');
      EXPECT_EQ(f.endsLine, c.fields[i].endsLine);
      EXPECT_EQ(fields[i].line, c.fields[i].line);
    }
  }
  // The second argument here limits the number of fields, not their length as in readOptionsField.
  EXPECT_EQ(formats::splitOptionsFields("a\r\nb\r\nc\r\n", 2).size(), 2u);
}

// A source that counts what it is asked for, as the PC charges for it.
class Bytes final : public formats::FieldBytes {
 public:
  explicit Bytes(std::string bytes) : bytes_(std::move(bytes)) {}
  // Counts calls at the end of the bytes too, though the position then stays put. The cast keeps
  // bytes from 0x80 up from turning negative.
  int next() override {
    ++asked;
    return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_++]) : kEndOfBytes;
  }
  // Steps back whatever the argument, so it fits only after a next() that returned a real byte.
  void giveBack(int) override { --at_; }
  std::size_t at() const { return at_; }
  int asked = 0;

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

TEST(OptionsFields, ReadsOneFieldAtATimeAndNoFurther) {
  // The CR's line feed is taken; the look past a lone CR is given back.
  Bytes in("ab\r\ncd\rx");
  EXPECT_EQ(formats::readOptionsField(in, 10).text, "ab");
  EXPECT_EQ(in.at(), 4u);
  EXPECT_EQ(formats::readOptionsField(in, 10).text, "cd");
  EXPECT_EQ(in.at(), 7u);
  // Four bytes for "ab" with its CR LF, then c, d, CR and x; x is given back, which leaves the
  // position at 7.
  EXPECT_EQ(in.asked, 8);  // every byte so far, and the x looked at past the CR
  EXPECT_EQ(formats::readOptionsField(in, 10).text, "x");
  const OptionsField end = formats::readOptionsField(in, 10);
  EXPECT_EQ(end.status, OptionsField::Status::PastEnd);
}

TEST(OptionsFields, AFieldPastTheLongestStopsThere) {
  for (const std::string q : {"", "\""}) {
    SCOPED_TRACE(q.empty() ? "unquoted" : "quoted");
    // Unquoted this is abcd,abcderest: the first field just fits the limit of 4, and the second is
    // one character too long.
    Bytes in(q + "abcd" + q + "," + q + "abcde" + q + "rest");
    const OptionsField fits = formats::readOptionsField(in, 4);
    EXPECT_EQ(fits.status, OptionsField::Status::Read);
    EXPECT_EQ(fits.text, "abcd");
    const OptionsField longer = formats::readOptionsField(in, 4);
    EXPECT_EQ(longer.status, OptionsField::Status::TooLong);
    EXPECT_EQ(longer.text, "abcd");
    // Unquoted, 4 + 1 + 5 = 10 bytes are taken; quoted, three quotes make it 13. The fifth
    // character is consumed but left out of the text.
    EXPECT_EQ(in.at(), 3 * q.size() + 10u);  // nothing read past the fifth character
  }
}

}  // namespace
