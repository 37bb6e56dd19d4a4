#pragma once
// A fresh headless PC whose current directory is a temporary copy of the
// files a test needs from the built game directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/files.h"
#include "platform/machine.h"
#include "platform/video.h"

namespace data_test {

inline pc::Settings headless() {
  pc::Settings s;
  s.headless = true;
  s.turbo = true;
  s.audio = false;
  s.startTimeOfDay = 12 * 3600.0;
  return s;
}

class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "data-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    pc::powerOn(headless());
    pc::setScreenMode(13);
  }
  void TearDown() override {
    pc::closeAllFiles();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  // Copies a shipped file of the game directory into the current one.
  static void ship(const std::string& name) {
    const std::filesystem::path from = std::filesystem::path(PC_GAME_DIR) / name;
    ASSERT_TRUE(std::filesystem::exists(from)) << from << " was not built";
    std::filesystem::copy_file(from, name, std::filesystem::copy_options::overwrite_existing);
  }

  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

}  // namespace data_test
