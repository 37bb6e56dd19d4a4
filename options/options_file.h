#pragma once
// Reads "options.dat": fieldCount fields as label/value pairs; returns the
// values (fieldCount / 2 texts) in file order, labels thrown away.
#include <string>
#include <vector>

namespace options {

std::vector<std::string> readOptionsFile(int fieldCount);

}  // namespace options
