#pragma once
// A fresh headless PC in a temporary current directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/machine.h"
#include "platform/settings.h"

namespace launcher_test {

inline pc::Settings headlessSettings() {
  pc::Settings s;
  s.headless = true;
  s.turbo = true;
  s.audio = false;
  s.startTimeOfDay = 12 * 3600.0;
  return s;
}

class TempDirTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "launcher-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    pc::powerOn(headlessSettings());
  }
  void TearDown() override {
    pc::powerOff();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  static void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static bool exists(const std::string& name) { return std::filesystem::exists(name); }

  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

}  // namespace launcher_test
