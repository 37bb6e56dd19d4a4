#pragma once
// A fresh headless PC whose current directory is a temporary copy of the
// files a test needs from the built game directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/dos/files.h"
#include "platform/board/machine.h"
#include "platform/screen/video.h"
#include "tests/support/temp_pc.h"

namespace data_test {

inline pc::Settings headless() { return pc_test::headlessSettings(); }

class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.emplace("data-test");
    pc::powerOn(headless());
    pc::setScreenMode(13);
  }
  void TearDown() override {
    pc::closeAllFiles();
    dir_.reset();
  }
  // Copies a shipped file of the game directory into the current one.
  static void ship(const std::string& name) {
    const std::filesystem::path from = std::filesystem::path(PC_GAME_DIR) / name;
    ASSERT_TRUE(std::filesystem::exists(from)) << from << " was not built";
    std::filesystem::copy_file(from, name, std::filesystem::copy_options::overwrite_existing);
  }

  std::optional<pc_test::TempDirectory> dir_;
};

}  // namespace data_test
