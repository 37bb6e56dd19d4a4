#pragma once
// Text pixel art: a legend of one character per colour index, a blank line,
// then the rows of the picture.
//
//   # the enemy
//   . = 0
//   R = 12
//
//   ..RR
//   .RRR
//
// Lines starting with '#' are comments anywhere. Trailing blanks of a row
// are dropped; all rows must then be equally long.
#include <string>

#include "tools/datakit/blockimage.h"

namespace datakit {

// `what` names the source in error messages ("ship.txt:12:4: ...").
IndexedImage parseSpriteText(const std::string& text, const std::string& what);

}  // namespace datakit
