// The palette every mode set loads, entry by entry where the table's
// parts meet and inside its ramps.
#include "formats/default_palette.h"

#include <gtest/gtest.h>

namespace {

TEST(DefaultPalette, HasTheBiosEntries) {
  struct Entry {
    int index;
    formats::Rgb6 rgb;
  };
  const Entry entries[] = {
      {0, {0, 0, 0}},      {1, {0, 0, 42}},     {6, {42, 21, 0}},    {7, {42, 42, 42}},
      {8, {21, 21, 21}},   {14, {63, 63, 21}},  {15, {63, 63, 63}},  {16, {0, 0, 0}},
      {17, {5, 5, 5}},     {23, {24, 24, 24}},  {31, {63, 63, 63}},  {32, {0, 0, 63}},
      {36, {63, 0, 63}},   {40, {63, 0, 0}},    {44, {63, 63, 0}},   {48, {0, 63, 0}},
      {52, {0, 63, 63}},   {55, {0, 16, 63}},   {56, {31, 31, 63}},  {79, {31, 39, 63}},
      {80, {45, 45, 63}},  {103, {45, 49, 63}}, {104, {0, 0, 28}},   {112, {28, 0, 0}},
      {128, {14, 14, 28}}, {152, {20, 20, 28}}, {176, {0, 0, 16}},   {200, {8, 8, 16}},
      {224, {11, 11, 16}}, {247, {11, 12, 16}}, {248, {0, 0, 0}},    {255, {0, 0, 0}},
      // Inside the ramps, where a hue steps between its corners.
      {33, {16, 0, 63}},   {45, {47, 63, 0}},   {57, {39, 31, 63}},  {81, {49, 45, 63}},
      {137, {28, 17, 14}}, {190, {8, 16, 0}},   {230, {16, 11, 13}}, {50, {0, 63, 31}},
      {86, {63, 45, 54}},  {170, {20, 28, 24}},
  };
  for (const Entry& e : entries) EXPECT_EQ(formats::defaultPalette()[static_cast<std::size_t>(e.index)], e.rgb) << e.index;
}

}  // namespace
