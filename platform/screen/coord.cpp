#include "platform/screen/coord.h"

#include <cmath>
#include <limits>

namespace pc {

int roundHalfEven(float value) {
  if (std::isnan(value)) return 0;
  // nearbyint rounds half to even in the default rounding mode.
  const float r = std::nearbyint(value);
  if (r >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<float>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

}  // namespace pc
