#pragma once
// A fresh PC (headless, turbo, fixed start time) in a temporary directory,
// powered on as a run of a host powers it on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/board/machine.h"
#include "platform/dos/process.h"
#include "platform/host/host.h"
#include "platform/settings.h"
#include "tests/support/temp_pc.h"

namespace runtime_test {

inline pc::Settings testSettings() { return pc_test::headlessSettings(); }

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "pc-runtime-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    pc::powerOnWithHost(testSettings());
  }
  void TearDown() override {
    pc::powerOff();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  // A program file of this build for `id` in the current directory.
  static void writeProgram(const std::string& name, const std::string& id) {
    ASSERT_TRUE(pc::writeProgramFile(name, id, "body"));
  }
  static void writeText(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

}  // namespace runtime_test
