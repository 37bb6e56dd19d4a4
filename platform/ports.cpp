// The I/O port bus: the devices attached to it.
#include "platform/ports.h"

#include <vector>

#include "platform/cost_model.h"
#include "platform/vtime.h"

namespace pc {
namespace {

// The range includes both ends. Either handler may be empty: reads then give FFh and writes are
// dropped, just as on a port with no device.
struct Device {
  std::uint16_t first, last;
  PortReader reader;
  PortWriter writer;
};
std::vector<Device> devices;

// The colour registers are slower to reach than other ports.
bool isDac(std::uint16_t port) { return port >= 0x3C7 && port <= 0x3C9; }

// Ranges never overlap, because attachPorts clears its range first, so at most one device matches.
// The pointer goes into the vector and holds only until the next attach or detach.
const Device* deviceAt(std::uint16_t port) {
  for (const Device& d : devices)
    if (port >= d.first && port <= d.last) return &d;
  return nullptr;
}

}  // namespace

std::uint8_t portIn(std::uint16_t port) {
  checkPoint();
  charge(cost::kCall + (isDac(port) ? cost::kDacPortIo : cost::kPortIo));
  if (const Device* d = deviceAt(port); d && d->reader) return d->reader(port);
  return 0xFF;
}

void portOut(std::uint16_t port, std::uint8_t value) {
  checkPoint();
  charge(cost::kCall + (isDac(port) ? cost::kDacPortIo : cost::kPortIo));
  if (const Device* d = deviceAt(port); d && d->writer) d->writer(port, value);
}

std::uint8_t busIn(std::uint16_t port) {
  if (const Device* d = deviceAt(port); d && d->reader) return d->reader(port);
  return 0xFF;
}

void busOut(std::uint16_t port, std::uint8_t value) {
  if (const Device* d = deviceAt(port); d && d->writer) d->writer(port, value);
}

void attachPorts(std::uint16_t first, std::uint16_t last, PortReader reader, PortWriter writer) {
  detachPorts(first, last);
  devices.push_back({first, last, std::move(reader), std::move(writer)});
}

void detachPorts(std::uint16_t first, std::uint16_t last) {
  // Two inclusive ranges overlap when each starts no later than the other ends. A partial overlap
  // removes the whole device: detaching 3C8h alone also drops one attached to 3C7h-3C9h.
  std::erase_if(devices, [&](const Device& d) { return d.first <= last && first <= d.last; });
}

}  // namespace pc
