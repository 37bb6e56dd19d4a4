#pragma once
// Reading a file of the player's whole, with bounds: only a regular file
// (a FIFO, a device or a folder is refused before a byte is read, and never
// waited on), opened once and read from that descriptor, at most a given
// number of bytes however it grows meanwhile.
#include <cstddef>
#include <optional>
#include <string>

namespace pc {

struct BoundedRead {
  std::optional<std::string> text;  // the file's bytes; nullopt when refused
  bool missing = false;             // there is no such file
  std::string reason;               // why not: "is not a regular file", ...
};

// The file at PATH, at most MOST bytes; the reason reads after its name
// ("is larger than 1 MiB", "cannot be read: Permission denied").
BoundedRead readBoundedFile(const std::string& path, std::size_t most);

// "1 MiB", "64 MiB", "512 KiB": a bound as the reasons name it.
std::string boundText(std::size_t most);

}  // namespace pc
