// The program runner: fresh state per program, tidy ends, replacement,
// children, and which files count as programs.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/console.h"
#include "platform/errors.h"
#include "platform/dos/files.h"
#include "platform/input/keyboard.h"
#include "platform/dos/realmem.h"
#include "platform/vtime.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/runtime_fixture.h"

namespace {

using runtime_test::TempDirTest;

// Program bodies append here as they run, and the tests compare the whole list afterwards, so it
// checks the order of events as well as their results.
std::vector<std::string> journal;
int handlerCalls = 0;
void countingHandler() { ++handlerCalls; }

class ProgramRunnerTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Both globals outlive a test, so what an earlier one left has to go before each start.
    journal.clear();
    handlerCalls = 0;
  }
};

// F1 pressed and served at a check point: caught by a trap, or in the buffer.
void pressF1() {
  pc::keyEvent(59, false, true);
  pc::keyEvent(59, false, false);
  pc::checkPoint();
}

TEST_F(ProgramRunnerTest, EveryStartBeginsTheRandomSequenceAfresh) {
  pc::registerProgram("dice", [] {
    journal.push_back(std::to_string(pc::randomUnit()));
    // Disturbs the sequence on purpose: without a reset at the next start, that run's first number
    // would differ.
    pc::reseedRandom(123.0f);
    // The first two runs replace themselves here and never get past this line; the third finds
    // three entries and ends the program.
    if (journal.size() < 3) pc::runProgram("DICE.EXE");  // any case finds it
    pc::endProgram();
  });
  writeProgram("dice.exe", "dice");
  EXPECT_EQ(pc::runFirstProgram("dice", ""), 0);
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[0], journal[1]);
  EXPECT_EQ(journal[1], journal[2]);
}

TEST_F(ProgramRunnerTest, EndingAProgramClosesItsFilesAndDropsItsTraps) {
  pc::registerProgram("owner", [] {
    // Neither the file nor the trap is given up by the program, so the checks after the run see
    // only what ending it cleans up.
    pc::openTextOutput("out.txt", 1);
    pc::setKeyTrap(1, countingHandler);
    pc::enableKeyTrap(1);
    pressF1();
    journal.push_back(std::to_string(handlerCalls));
    pc::endProgramWithStatus(7);
  });
  EXPECT_EQ(pc::runFirstProgram("owner", ""), 7);
  EXPECT_EQ(journal, std::vector<std::string>{"1"});
  EXPECT_EQ(pc::openFileCount(), 0);
  pressF1();  // no trap any more: the key reaches the buffer
  EXPECT_EQ(handlerCalls, 1);
  // A function key reads as a zero byte followed by its scan code as a character: 59 is the
  // semicolon.
  EXPECT_EQ(pc::readKey(), std::string("\0;", 2));
}

TEST_F(ProgramRunnerTest, RunProgramReplacesTheCallerAndNeverReturns) {
  pc::registerProgram("first", [] {
    pc::openTextOutput("log.txt", 1);
    journal.push_back("first " + std::to_string(pc::programDepth()));
    pc::runProgram("second.exe");
    // Must never be reached: runProgram leaves by an exception, which also skips the rest of the
    // caller.
    journal.push_back("after runProgram");
  });
  pc::registerProgram("second", [] {
    journal.push_back("second " + std::to_string(pc::programDepth()) + " files " +
                      std::to_string(pc::openFileCount()) + " args '" + pc::programArguments() + "'");
    pc::endProgramWithStatus(3);
  });
  writeProgram("second.exe", "second");
  // The argument given to the first program is not passed on, the depth stays 1 since the caller
  // is gone, and the status returned is the replacement's.
  EXPECT_EQ(pc::runFirstProgram("first", "/x"), 3);
  EXPECT_EQ(journal, (std::vector<std::string>{"first 1", "second 1 files 0 args ''"}));
}

// A program file beside the temporary directory, outside the drive.
std::string outsideProgram() { return std::filesystem::current_path().string() + "-next.exe"; }

TEST_F(ProgramRunnerTest, MissingOrForeignProgramFilesAreFileNotFound) {
  struct Case {
    const char* what;
    // Each step leaves the directory without a valid next.exe, in one particular way.
    void (*prepare)();
  };
  const Case cases[] = {
      {"missing", [] {}},
      {"foreign content", [] { writeText("next.exe", "MZ not one of ours"); }},
      {"another build's key", [] {
         // The trailer holds the id, a blank and then the key, so 5 characters past the start of
         // "next " is the key. One changed digit is enough for a refusal.
         std::string trailer = pc::programTrailer("next");
         trailer[trailer.find("next ") + 5] = 'X';  // the key's first digit
         writeText("next.exe", "body" + trailer);
       }},
      {"unregistered id", [] { writeProgram("next.exe", "nosuchprog"); }},
      {"right content, other name", [] { writeProgram("other.exe", "next"); }},
      {"known by its name, another build's key", [] {
         std::string trailer = pc::programTrailer(pc::kProgramByName);
         // The same change for the by-name marker, which is 8 characters long with its blank.
         trailer[trailer.find("by-name ") + 8] = 'X';
         writeText("next.exe", "body" + trailer);
       }},
      {"known by its name, under another name", [] { writeProgram("other.exe", pc::kProgramByName); }},
      {"a FIFO", [] { ASSERT_EQ(mkfifo("next.exe", 0600), 0); }},
      {"a link out of the directory", [] {
         // The file itself is valid and its id is registered, so only its place outside the
         // directory can be the reason for refusing it.
         writeProgram(outsideProgram(), "next");
         std::filesystem::create_symlink(outsideProgram(), "next.exe");
       }},
  };
  // Registered so that a refusal comes from the file and not from an unknown id; the body would
  // give itself away in the journal.
  pc::registerProgram("next", [] { journal.push_back("next ran"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing a link takes the link alone, so the program outside stays until the end of the
    // test.
    std::filesystem::remove("next.exe");
    std::filesystem::remove("other.exe");
    c.prepare();
    journal.clear();
    // Both outcomes leave runProgram by an exception: a refusal as a RuntimeError, an accepted
    // file as a ProgramSwitch. A normal return is therefore a failure as well.
    try {
      pc::runProgram("next.exe");
      ADD_FAILURE() << "runProgram returned";
    } catch (const pc::RuntimeError& error) {
      EXPECT_EQ(error.text(), pc::errors::kFileNotFound);
      EXPECT_NE(std::string(error.what()).find("next.exe"), std::string::npos) << error.what();
    } catch (const pc::ProgramSwitch&) {
      ADD_FAILURE() << "switched to a file that is not ours";
    }
    // The command interpreter's way in refuses the same files.
    EXPECT_EQ(pc::runChildProgramFile("next.exe", ""), std::nullopt);
    EXPECT_TRUE(journal.empty());
  }
  std::filesystem::remove(outsideProgram());
}

// A program that starts itself as a child, again and again (a copy of the
// launcher named as the game does): at the bound the one that tries gets
// "Not enough memory" naming what it tried, and every level ends in order.
int deepest = 0;
// Written only where a start fails, which is at the sixteenth level when it tries for a
// seventeenth.
std::string nestError;
void nest() {
  deepest = std::max(deepest, pc::programDepth());
  try {
    pc::runChildProgramFile("nest.exe", "");
  } catch (const pc::RuntimeError& error) {
    nestError = pc::errorLine(error);
  }
  // Runs after the child has ended or been refused, so the deepest level writes first and the
  // first program last.
  journal.push_back("end " + std::to_string(pc::programDepth()));
}

TEST_F(ProgramRunnerTest, ProgramsNestAtMostSixteenDeep) {
  pc::registerProgram("nest", nest);
  writeProgram("nest.exe", "nest");
  deepest = 0;
  nestError.clear();
  EXPECT_EQ(pc::runFirstProgram("nest", ""), 0);
  EXPECT_EQ(deepest, 16);
  EXPECT_NE(nestError.find("Not enough memory"), std::string::npos) << nestError;
  EXPECT_NE(nestError.find("\"nest.exe\""), std::string::npos) << nestError;
  ASSERT_EQ(journal.size(), 16u);
  EXPECT_EQ(journal.front(), "end 16");
  EXPECT_EQ(journal.back(), "end 1");
}

TEST_F(ProgramRunnerTest, ARuntimeErrorEndsTheProgramWithNonZeroStatus) {
  pc::registerProgram("broken", [] { pc::openTextInput("nothing.dat", 1); });
  pc::registerProgram("caller", [] {
    // A shell command runs the program registered as "command", with the command text as its
    // arguments.
    pc::runShellCommand("broken");
    journal.push_back("caller goes on");
    pc::endProgram();
  });
  pc::registerProgram("command", [] {
    // Stands in for the command interpreter: runs the named program file.
    auto status = pc::runChildProgramFile(pc::programArguments() + ".exe", "");
    // An empty status would mean that the file could not be run at all; here the child ran and its
    // error became status 1.
    journal.push_back("child status " + (status ? std::to_string(*status) : std::string("none")));
  });
  writeProgram("broken.exe", "broken");
  // The report waits for a key: one is waiting already.
  pc::keyEvent(57, false, true);
  EXPECT_EQ(pc::runFirstProgram("caller", ""), 0);
  EXPECT_EQ(journal, (std::vector<std::string>{"child status 1", "caller goes on"}));
}

TEST_F(ProgramRunnerTest, AChildStartsBareAndTheCallerGetsItsFilesAndTrapsBack) {
  pc::registerProgram("parent", [] {
    pc::openTextOutput("parent.txt", 1);
    pc::setKeyTrap(1, countingHandler);
    pc::enableKeyTrap(1);
    // The child switches this off for itself; the 1 after "nul" in the journal shows that the
    // parent's setting came back.
    pc::setConsoleToNul(true);
    pc::runShellCommand("ren a b");
    journal.push_back("parent files " + std::to_string(pc::openFileCount()) + " nul " +
                      std::to_string(pc::consoleToNul()));
    pressF1();
    journal.push_back("handler " + std::to_string(handlerCalls));
    pc::writeLine(1, "still open");
    pc::endProgram();
  });
  pc::registerProgram("command", [] {
    journal.push_back("command '" + pc::programArguments() + "' depth " + std::to_string(pc::programDepth()) +
                      " files " + std::to_string(pc::openFileCount()));
    pressF1();  // the parent's trap is not the child's
    // Two bytes, the zero and the scan code, mean that F1 reached the child's buffer instead of
    // the parent's handler.
    journal.push_back("child key " + std::to_string(pc::readKey().size()));
    pc::openTextOutput("child.txt", 1);  // the same number, its own file
    pc::setConsoleToNul(false);
  });
  EXPECT_EQ(pc::runFirstProgram("parent", ""), 0);
  EXPECT_EQ(journal, (std::vector<std::string>{"command 'ren a b' depth 2 files 0", "child key 2",
                                               "parent files 1 nul 1", "handler 1"}));
  std::ifstream in("parent.txt");
  std::string line;
  std::getline(in, line);
  // getline removes the line feed only, so the CR of the DOS line end is still there.
  EXPECT_EQ(line, "still open\r");
}

TEST_F(ProgramRunnerTest, AChildsMemoryIsItsOwnAndFreedAtItsEnd) {
  // Static, so that the program bodies can use them without capturing anything.
  static std::int32_t parentHeap, heapInChild, heapAfter;
  static std::uint16_t childBlock, freeBefore, freeAfter;
  static bool childAllocated;
  pc::registerProgram("mem-child", [] {
    heapInChild = pc::heapSize();  // it takes what the parent left free
    // Gives back 8192 bytes of heap, making room for the 100h paragraphs, 4096 bytes, requested
    // from DOS next.
    pc::resizeHeap(-0x2000);
    pc::RegisterBlock regs{};
    regs.ax = 0x4800;
    regs.bx = 0x100;
    pc::callInterrupt(0x21, regs);
    childAllocated = !(regs.flags & pc::kCarryFlag);
    // On success AX holds the segment of the new block; it is left allocated so that only the
    // program's end can free it.
    childBlock = regs.ax;
  });
  pc::registerProgram("mem-parent", [] {
    // The result is the heap size after shrinking, which must be the size found again once the
    // child has ended.
    parentHeap = pc::resizeHeap(-200000);  // leaves room for a child
    freeBefore = pc::dosLargestFree();
    pc::runChildProgram("mem-child", "");
    heapAfter = pc::heapSize();
    freeAfter = pc::dosLargestFree();
  });
  EXPECT_EQ(pc::runFirstProgram("mem-parent", ""), 0);
  EXPECT_GT(heapInChild, 0);
  // The child has to fit into the 200000 bytes given up, so its heap must be smaller than that.
  EXPECT_LT(heapInChild, 200000);
  EXPECT_TRUE(childAllocated);
  EXPECT_FALSE(pc::dosBlockAt(childBlock));  // freed with the child
  EXPECT_EQ(heapAfter, parentHeap);
  EXPECT_EQ(freeAfter, freeBefore);
}

TEST_F(ProgramRunnerTest, ProgramFilesAreKnownByTheirTrailer) {
  writeProgram("Starter", "starter");
  // One file long enough to hold a trailer but without one, and one too short to hold any: both
  // give no id, not an error.
  writeText("plain.exe", std::string(200, 'x'));
  writeText("short.exe", "x");
  EXPECT_EQ(pc::programIdOfFile("starter"), "starter");
  EXPECT_EQ(pc::programIdOfFile("STARTER"), "starter");
  EXPECT_EQ(pc::programIdOfFile("plain.exe"), std::nullopt);
  EXPECT_EQ(pc::programIdOfFile("short.exe"), std::nullopt);
  EXPECT_EQ(pc::programIdOfFile("absent.exe"), std::nullopt);
  // The installed game's files: one executable under several names, each
  // name the program it starts, whatever the letter case or a rename.
  writeProgram("starter.bin", pc::kProgramByName);
  // Hard links are one file with several names, so different ids can come only from the name used
  // to open it.
  for (const char* name : {"menu.jod", "SBMIDI.EXE"}) std::filesystem::create_hard_link("starter.bin", name);
  EXPECT_EQ(pc::programIdOfFile("MENU.JOD"), "menu");
  EXPECT_EQ(pc::programIdOfFile("sbmidi.exe"), "sbmidi");
  std::filesystem::rename("menu.jod", "menu.exe");
  EXPECT_EQ(pc::programIdOfFile("menu.exe"), "menu");
  std::filesystem::create_hard_link("starter.bin", "nosuch.exe");
  EXPECT_EQ(pc::runChildProgramFile("nosuch.exe", ""), std::nullopt) << "a name that is no program";
  // An id must be a single word that is not empty; other ids are refused when the file is written.
  EXPECT_FALSE(pc::writeProgramFile("bad.exe", "two words"));
  EXPECT_FALSE(pc::writeProgramFile("bad.exe", ""));
}

// A program file is replaced whole: a full disk leaves the old one as it
// was, and another name of the old file keeps the old bytes.
TEST_F(ProgramRunnerTest, AProgramFileIsWrittenWholeOrNotAtAll) {
  writeProgram("menu.exe", "menu");
  std::filesystem::create_hard_link("menu.exe", "copy.exe");
  {
    pc_test::FileSizeLimit full(8);
    // The body of 64 bytes exceeds the limit of 8, so the write fails before anything can take the
    // old file's place.
    EXPECT_FALSE(pc::writeProgramFile("menu.exe", "starter", std::string(64, 'x')));
  }
  EXPECT_EQ(pc::programIdOfFile("menu.exe"), "menu");
  ASSERT_TRUE(pc::writeProgramFile("menu.exe", "starter", "body"));
  EXPECT_EQ(pc::programIdOfFile("menu.exe"), "starter");
  // The new content went into a new file that took over the name. Writing into the old one would
  // have changed this second link too.
  EXPECT_EQ(pc::programIdOfFile("copy.exe"), "menu");
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_EQ(e.path().string().find("~pc"), std::string::npos) << e.path();
}

TEST_F(ProgramRunnerTest, ATrapPressedInABusyLoopIsServedBetweenTwoStatements) {
  pc::registerProgram("busy", [] {
    pc::setKeyTrap(1, countingHandler);
    pc::enableKeyTrap(1);
    for (int pass = 0; pass < 5; ++pass) {
      // The key arrives in pass 2, whose entry is written before the statement that serves it. The
      // count therefore shows 1 from pass 3 on, and stays there because the key is served once.
      if (pass == 2) pc::keyEvent(59, false, true);  // arrives mid-loop
      journal.push_back(std::to_string(handlerCalls));
      pc::statement(2);
    }
    pc::endProgram();
  });
  pc::runFirstProgram("busy", "");
  EXPECT_EQ(journal, (std::vector<std::string>{"0", "0", "0", "1", "1"}));
}

}  // namespace
