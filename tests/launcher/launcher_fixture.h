/*
 * Powers a headless machine on before a test and off after it, inside a temporary directory that
 * lasts as long as the test. The file helpers take names relative to the current directory, so a
 * test and the programs it runs work on the same files.
 */
#pragma once
// A fresh headless PC in a temporary current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/board/machine.h"
#include "platform/settings.h"
#include "tests/support/temp_pc.h"

namespace launcher_test {

inline pc::Settings headlessSettings() { return pc_test::headlessSettings(); }

class TempDirTest : public testing::Test {
 protected:
  void SetUp() override {
    temp_.emplace("launcher-test");
    dir_ = temp_->path();
    pc::powerOn(headlessSettings());
  }
  // The reverse order of SetUp: the machine goes off while its directory is still there.
  void TearDown() override {
    pc::powerOff();
    temp_.reset();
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

  std::optional<pc_test::TempDirectory> temp_;
  std::filesystem::path dir_;
};

}  // namespace launcher_test
