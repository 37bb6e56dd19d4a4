#pragma once
// The PC's I/O port bus. Devices attach handlers for their ports: the board
// its built-in VGA (3C7h-3C9h, 3DAh) and keyboard (60h) ports at power on,
// the sound card its own.
#include <cstdint>
#include <functional>

namespace pc {

std::uint8_t portIn(std::uint16_t port);
void portOut(std::uint16_t port, std::uint8_t value);
// The same bus as a resident driver's interrupt handler uses it: no check
// point, no cost to the running program.
std::uint8_t busIn(std::uint16_t port);
void busOut(std::uint16_t port, std::uint8_t value);

using PortReader = std::function<std::uint8_t(std::uint16_t port)>;
using PortWriter = std::function<void(std::uint16_t port, std::uint8_t value)>;
// Attaches a device to ports first..last (inclusive). Unattached ports read FFh.
void attachPorts(std::uint16_t first, std::uint16_t last, PortReader reader, PortWriter writer);
void detachPorts(std::uint16_t first, std::uint16_t last);

}  // namespace pc
