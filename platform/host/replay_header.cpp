#include "platform/host/replay_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/settings.h"

namespace pc {

std::vector<ReplayHeaderLine> readReplayHeader(const std::string& path) {
  const std::string where = "--replay: " + path;
  const std::string unreadable = "--replay: cannot read " + path + ": ";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw SettingsError(unreadable + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0) throw SettingsError(unreadable + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw SettingsError(where + " is not a regular file");
  if (static_cast<std::uint64_t>(st.st_size) > kMaxScriptBytes) {
    throw SettingsError(where + " is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB");
  }
  std::vector<ReplayHeaderLine> header;
  std::string line;
  int number = 1;
  // Returns false at the first line that is not a comment: the header ends.
  auto take = [&]() {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') return false;
    if (line.compare(0, 3, "#! ") == 0) {
      std::string rest = line.substr(3);
      const std::size_t blank = rest.find(' ');
      header.push_back({number, rest.substr(0, blank), blank == std::string::npos ? "" : rest.substr(blank + 1)});
    }
    return true;
  };
  char buffer[65536];
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SettingsError(unreadable + std::strerror(errno));
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    if (total > kMaxScriptBytes) {
      throw SettingsError(where + " is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB");
    }
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c == '\n') {
        if (!take()) return header;
        line.clear();
        ++number;
        continue;
      }
      line += c;
      if (line.size() > kMaxScriptLineBytes + 1) {
        throw SettingsError(where + ":" + std::to_string(number) + ": the line is longer than " +
                            std::to_string(kMaxScriptLineBytes) + " bytes");
      }
    }
  }
  take();
  return header;
}

}  // namespace pc
