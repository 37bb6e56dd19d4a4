/*
 * Reads a whole file through one descriptor, so that the checks and the reads concern the same
 * file even if the path changes meanwhile. Every refusal gives a reason and leaves the text unset.
 */
#include "platform/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {

// Picks the largest unit that divides the bound evenly: 1572864 becomes 1536 KiB, and 1500 stays
// in bytes.
std::string boundText(std::size_t most) {
  if (most >= (1u << 20) && most % (1u << 20) == 0) return std::to_string(most >> 20) + " MiB";
  if (most >= 1024 && most % 1024 == 0) return std::to_string(most >> 10) + " KiB";
  return std::to_string(most) + " bytes";
}

BoundedRead readBoundedFile(const std::string& path, std::size_t most) {
  BoundedRead read;
  auto refuse = [&](std::string reason) {
    read.reason = std::move(reason);
    return read;
  };
  // O_NONBLOCK: a FIFO opens at once (and is refused below), as does a
  // device; O_NOCTTY: a terminal never becomes the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // ENOTDIR counts as missing too: part of the path is not a folder, so no such file can exist.
    read.missing = errno == ENOENT || errno == ENOTDIR;
    return refuse("cannot be read: " + std::string(std::strerror(errno)));
  }
  // Closes the descriptor on every return below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) return refuse("cannot be read: " + std::string(std::strerror(errno)));
  if (!S_ISREG(status.st_mode)) return refuse("is not a regular file");
  const std::string tooLarge = "is larger than " + boundText(most);
  if (static_cast<std::uint64_t>(status.st_size) > most) return refuse(tooLarge);
  std::string text;
  text.reserve(static_cast<std::size_t>(status.st_size));
  char piece[65536];
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    // A signal broke off the read before any byte came, so it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse("cannot be read: " + std::string(std::strerror(errno)));
    if (n == 0) break;
    // It may grow while it is read.
    if (text.size() + static_cast<std::size_t>(n) > most) return refuse(tooLarge);
    text.append(piece, static_cast<std::size_t>(n));
  }
  read.text = std::move(text);
  return read;
}

}  // namespace pc
