/*
 * Reads label and value fields in turn and keeps the even ones, so 12 fields give six values; file
 * number 1 is closed again before the return.
 */
#include "options/options_file.h"

#include "platform/dos/files.h"
#include "platform/vtime.h"

namespace options {

std::vector<std::string> readOptionsFile(int fieldCount) {
  std::vector<std::string> values;
  values.reserve(static_cast<std::size_t>(fieldCount / 2));
  pc::openTextInput("options.dat", 1);
  // Odd fields are labels: read and thrown away.
  for (int field = 1; field <= fieldCount; ++field) {
    std::string text = pc::readField(1);
    pc::statement(1);
    if (field % 2 == 0) values.push_back(std::move(text));
  }
  pc::closeFile(1);
  return values;
}

}  // namespace options
