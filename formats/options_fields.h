#pragma once
// The text fields of options.dat (and any file the programs read field by
// field), as the programs' text input splits them:
//  - blanks, tabs and line feeds before a field are skipped;
//  - a quoted field runs to the next quote, keeping a CR LF inside it and
//    dropping a bare line feed; what follows the closing quote up to the
//    delimiter is skipped;
//  - an unquoted field runs to a comma, a CR or the end, drops line feeds
//    and loses its trailing blanks (a tab there stays);
//  - a CR ends a field and takes the line feed after it.
// A line feed that no CR precedes ends nothing, so lines end in CR LF.
// The PC's reader and the set-up program both split files with this.
#include <cstddef>
#include <string>
#include <vector>

namespace formats {

// Where the bytes come from: one at a time, the end as kEndOfBytes, and
// one byte given back after a look past a CR.
class FieldBytes {
 public:
  static constexpr int kEndOfBytes = -1;
  virtual int next() = 0;
  virtual void giveBack(int byte) = 0;

 protected:
  ~FieldBytes() = default;
};

struct OptionsField {
  enum class Status { Read, PastEnd, TooLong };
  Status status = Status::Read;
  std::string text;
  bool quoted = false;
  bool endsLine = false;  // ended by a CR or the end of the bytes, not by a comma
  // Counted from where this field's reading began: the field's first byte
  // (its quote, if quoted) and the bytes a new value would replace (inside
  // the quotes, or the unquoted text without its trailing blanks).
  std::size_t first = 0;
  std::size_t start = 0;
  std::size_t end = 0;
};

// Reads the next field. Past the end: status PastEnd. A field longer than
// `longest` stops at that length with status TooLong; the bytes after it
// are left unread.
OptionsField readOptionsField(FieldBytes& in, std::size_t longest);

// Every field of `bytes`, up to `count`, with their places in `bytes` and
// the line (from 1) each starts on.
struct PlacedOptionsField {
  OptionsField field;
  int line = 1;
};
std::vector<PlacedOptionsField> splitOptionsFields(const std::string& bytes, std::size_t count);

}  // namespace formats
