#include "pc_fixture.h"
#include "platform/ports.h"
#include "platform/vtime.h"

namespace pc::test {
namespace {

class PortsTest : public PcTest {};

// One pass of a palette fade as programs write it: select, read three,
// select, write three.
TEST_F(PortsTest, ColourRegistersThroughThePortBus) {
  setPaletteColour(20, 63 * 65536 + 1 * 256 + 0);
  portOut(0x3C7, 20);
  const int r = portIn(0x3C9), g = portIn(0x3C9), b = portIn(0x3C9);
  EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(0, 1, 63));
  EXPECT_EQ(portIn(0x3C9), defaultPalette()[21][0]);  // the read index moved on
  EXPECT_EQ(portIn(0x3C7), 0x03);                     // read mode

  portOut(0x3C8, 20);
  for (const int v : {1, 0, 62}) portOut(0x3C9, static_cast<std::uint8_t>(v));
  EXPECT_EQ(screenState().palette[20], (Rgb6{1, 0, 62}));
  EXPECT_EQ(portIn(0x3C8), 21);
  portOut(0x3C9, 0xFF);  // six bits survive
  portOut(0x3C9, 0x40);
  portOut(0x3C9, 0x41);
  EXPECT_EQ(screenState().palette[21], (Rgb6{63, 0, 1}));
  EXPECT_EQ(portIn(0x3C7), 0x00);  // write mode
}

TEST_F(PortsTest, BuiltInAndAttachedPorts) {
  EXPECT_EQ(portIn(0x60), 0);
  keyEvent(1, false, true);
  EXPECT_EQ(portIn(0x60), 1);
  EXPECT_EQ(portIn(0x60), 1);  // reading takes nothing away
  keyEvent(1, false, false);
  EXPECT_EQ(portIn(0x60), 0x81);

  EXPECT_EQ(portIn(0x3DA) & 0x08, inVerticalRetrace() ? 0x08 : 0);
  EXPECT_EQ(portIn(0x2E1), 0xFF);

  std::uint8_t deviceIndex = 0;
  attachPorts(0x2E0, 0x2E1, [&](std::uint16_t port) { return port == 0x2E0 ? deviceIndex : std::uint8_t{0x5A}; },
              [&](std::uint16_t port, std::uint8_t v) {
                if (port == 0x2E0) deviceIndex = v;
              });
  portOut(0x2E0, 0x22);
  EXPECT_EQ(portIn(0x2E0), 0x22);
  EXPECT_EQ(portIn(0x2E1), 0x5A);
  EXPECT_EQ(portIn(0x2E2), 0xFF);
  detachPorts(0x2E0, 0x2E1);
  EXPECT_EQ(portIn(0x2E0), 0xFF);
}

}  // namespace
}  // namespace pc::test
