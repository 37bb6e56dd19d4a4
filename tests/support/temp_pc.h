#pragma once
// What most tests start from: a temporary current directory of their own and
// the settings of a fresh headless PC that never waits for real time.
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/settings.h"

namespace pc_test {

inline pc::Settings headlessSettings(double startTimeOfDay = 12 * 3600.0) {
  pc::Settings s;
  s.headless = true;
  s.turbo = true;
  s.audio = false;
  s.startTimeOfDay = startTimeOfDay;
  return s;
}

// Makes a new directory, enters it, and on destruction goes back and removes it.
class TempDirectory {
 public:
  explicit TempDirectory(const std::string& prefix = "pc-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempDirectory() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace pc_test
