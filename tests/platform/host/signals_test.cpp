// Closing the PC: the first close (window button or signal) is an untrapped
// Ctrl+Break for the running program; a second ends the PC.
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/signals.h"
#include "platform/input/keyboard.h"
#include "platform/vtime.h"
#include "tests/support/runtime_fixture.h"

namespace {

using runtime_test::TempDirTest;

std::vector<std::string> journal;
void doNothing() {}

// Closes at the given refreshes.
class ClosingHost : public pc::Host {
 public:
  explicit ClosingHost(std::vector<std::uint64_t> at) : at_(std::move(at)) {}
  void refresh() override {
    for (std::uint64_t r : at_) {
      if (pc::refreshCount() == r) pc::requestClose();
    }
  }

 private:
  std::vector<std::uint64_t> at_;
};

// A program that traps Ctrl+Break, as the launcher does, and runs a child
// that loops for ever; then loops itself.
void trappingParent() {
  pc::defineUserKey(19, 4, 70);
  pc::setKeyTrap(19, doNothing);
  pc::enableKeyTrap(19);
  pc::runShellCommand("loop");
  journal.push_back("parent after child at refresh " + std::to_string(pc::refreshCount()));
  for (;;) pc::statement(2);
}

void loopingChild() {
  for (;;) pc::statement(2);
}

class CloseTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    journal.clear();
    pc::registerProgram("parent", trappingParent);
    pc::registerProgram("command", loopingChild);
  }
  void TearDown() override {
    pc::attachHost(nullptr);
    pc::removeSignalHandlers();
    TempDirTest::TearDown();
  }
};

TEST_F(CloseTest, FirstCloseBreaksTheRunningProgramSecondEndsThePc) {
  ClosingHost host({10, 20});
  pc::attachHost(&host);
  EXPECT_EQ(pc::runFirstProgram("parent", ""), 0);
  // The child ended at once although its parent trapped Ctrl+Break.
  EXPECT_EQ(journal, std::vector<std::string>{"parent after child at refresh 10"});
  EXPECT_EQ(pc::refreshCount(), 20u);
}

TEST_F(CloseTest, ASignalActsLikeTheCloseButton) {
  pc::installSignalHandlers();
  pc::registerProgram("command", [] {
    for (int i = 0;; ++i) {
      if (i == 1000) std::raise(SIGTERM);
      pc::statement(2);
    }
  });
  ClosingHost host({50});  // the second close, from the window
  pc::attachHost(&host);
  EXPECT_EQ(pc::runFirstProgram("parent", ""), 0);
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0], "parent after child at refresh 1");
}

// A double Ctrl+C, or a terminal's SIGHUP and SIGTERM together: one
// request. The process is never ended from the handler, so the tidy-up
// after the break (the launcher's, the host's outputs) is never cut short.
TEST_F(CloseTest, SignalsInQuickSuccessionAreOneBreak) {
  pc::installSignalHandlers();
  pc::registerProgram("command", [] {
    for (int i = 0;; ++i) {
      if (i == 1000) {
        std::raise(SIGINT);
        std::raise(SIGTERM);
        std::raise(SIGINT);
      }
      pc::statement(2);
    }
  });
  ClosingHost host({50});
  pc::attachHost(&host);
  EXPECT_EQ(pc::runFirstProgram("parent", ""), 0);
  EXPECT_EQ(journal, std::vector<std::string>{"parent after child at refresh 1"});
  EXPECT_EQ(pc::refreshCount(), 50u);  // the PC went on until the second close
}

TEST_F(CloseTest, ALaterSignalEndsThePcAtItsNextRefresh) {
  pc::installSignalHandlers();
  pc::registerProgram("command", [] {
    std::raise(SIGTERM);
    for (;;) pc::statement(2);
  });
  pc::registerProgram("parent", [] {
    pc::defineUserKey(19, 4, 70);
    pc::setKeyTrap(19, doNothing);
    pc::enableKeyTrap(19);
    pc::runShellCommand("loop");
    journal.push_back("parent after child at refresh " + std::to_string(pc::refreshCount()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2100);
    while (std::chrono::steady_clock::now() < until) pc::statement(2);
    std::raise(SIGTERM);
    journal.push_back("signalled at refresh " + std::to_string(pc::refreshCount()));
    for (;;) pc::statement(2);
  });
  ClosingHost host({});
  pc::attachHost(&host);
  EXPECT_EQ(pc::runFirstProgram("parent", ""), 0);
  ASSERT_EQ(journal.size(), 2u);
  const std::uint64_t signalled = std::stoull(journal[1].substr(journal[1].rfind(' ') + 1));
  EXPECT_LE(pc::refreshCount(), signalled + 1);
}

}  // namespace
