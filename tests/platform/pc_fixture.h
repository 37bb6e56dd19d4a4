#pragma once
// A fresh headless PC for each test, optionally in a temporary current
// directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/dos/files.h"
#include "platform/input/keyboard.h"
#include "platform/board/machine.h"
#include "platform/input/pointer.h"
#include "platform/screen/video.h"
#include "tests/support/temp_pc.h"

namespace pc::test {

inline Settings headlessSettings() { return pc_test::headlessSettings(); }

// Power on resets every part; these tests also start without a BLASTER.
inline void freshPc() {
  powerOn(headlessSettings());
  clearEnvironment();
}

// The run-time error that `f` raises: its text and place; "" when none.
struct Raised {
  std::string text, where;
};
template <class F>
Raised raisedBy(F&& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return {e.text(), e.where()};
  }
  return {};
}

class PcTest : public ::testing::Test {
 protected:
  void SetUp() override { freshPc(); }
  void TearDown() override {
    closeAllFiles();
    removeAllKeyTraps();
  }
};

// A PC whose current directory is an empty temporary directory.
class PcDirTest : public PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "pc-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    PcTest::TearDown();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  static void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string fileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

}  // namespace pc::test
