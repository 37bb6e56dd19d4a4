// The host's output writer: the final name takes the whole file at the end
// and nothing before; another run's file and a link's target are never
// written over; a failed write leaves what came before it.
#include "platform/host/output_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/host/run.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/file_size_limit.h"

namespace {

using runtime_test::TempDirTest;
namespace fs = std::filesystem;

class OutputFileTest : public TempDirTest {};

// Gives an empty string both for an empty file and for one that cannot be opened, so a test that
// cares whether a file exists has to ask fs::exists. Binary mode keeps the bytes exactly as they
// are on disk.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write(pc::OutputFile& file, const std::string& text) { return file.write(text.data(), text.size()); }

TEST_F(OutputFileTest, TheFinalNameGetsTheWholeFileOnlyAtTheEnd) {
  writeText("out.txt", "old\n");
  pc::OutputFile file("out.txt", "the test output");
  EXPECT_TRUE(write(file, "new\n"));
  EXPECT_EQ(readFile("out.txt"), "old\n");  // a run killed now leaves the old file
  // The bytes are read back through a separate stream before commit, so write must have handed
  // them to the system already and not kept them in a buffer of its own.
  EXPECT_EQ(readFile(file.temporaryPath()), "new\n");
  EXPECT_TRUE(file.commit());
  EXPECT_EQ(readFile("out.txt"), "new\n");
  EXPECT_FALSE(fs::exists(file.temporaryPath()));
}

TEST_F(OutputFileTest, AnotherRunsFreshFileStaysAndThisOneIsKeptBesideIt) {
  struct Case {
    const char* name;
    bool existedAtTheStart;
  };
  // The two rows differ in what stood at the name when the OutputFile was made: nothing, or an old
  // file. In both, commit has to notice that the name now holds something else, refuse, and leave
  // its own bytes under the temporary name.
  for (const Case c : {Case{"a new name", false}, Case{"a name that had a file", true}}) {
    SCOPED_TRACE(c.name);
    fs::remove("out.txt");
    if (c.existedAtTheStart) writeText("out.txt", "old\n");
    pc::OutputFile file("out.txt", "the test output");
    write(file, "mine\n");
    // Another run puts its own file there meanwhile, under a new inode.
    writeText("theirs.tmp", "theirs\n");
    // The rename matters in the second row: writing to out.txt in place would keep the old file's
    // inode, and the name would still lead to the same file as at the start.
    fs::rename("theirs.tmp", "out.txt");
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(readFile("out.txt"), "theirs\n");
    EXPECT_EQ(readFile(file.temporaryPath()), "mine\n");
  }
  // The failure flag belongs to the process and not to one OutputFile, so it is cleared here for
  // the tests that run after this one.
  pc::resetHostOutputFailed();
}

TEST_F(OutputFileTest, ALinkIsReplacedAndWhatItLeadsToStays) {
  writeText("precious.txt", "precious\n");
  fs::create_symlink("precious.txt", "out.txt");
  // A second link stands at a name close to the output's own. A writer that opened such a name and
  // followed the link would change precious.txt.
  fs::create_symlink("precious.txt", "out.txt.part");
  pc::OutputFile file("out.txt", "the test output");
  write(file, "new\n");
  EXPECT_TRUE(file.commit());
  EXPECT_FALSE(fs::is_symlink("out.txt"));
  EXPECT_EQ(readFile("out.txt"), "new\n");
  EXPECT_EQ(readFile("precious.txt"), "precious\n");
}

TEST_F(OutputFileTest, NamesThatCannotBeWrittenAreRefusedAtTheStartWithTheReason) {
  fs::create_directory("dir.mp4");
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  struct Case {
    const char* path;
    const char* reason;
  };
  const Case cases[] = {{"dir.mp4", "Is a directory"},
                        {"fifo", "not a regular file"},
                        {"/dev/null", "not a regular file"},
                        {"no/such/dir/x", "No such file or directory"},
                        {"", "no file name"}};
  // The constructor itself has to throw, before a run has done any work. For the FIFO this also
  // means it must not wait: a plain open for writing blocks until a reader comes.
  for (const Case& c : cases) {
    try {
      pc::OutputFile file(c.path, "the test output");
      ADD_FAILURE() << "accepted " << c.path;
    } catch (const pc::HostError& error) {
      EXPECT_EQ(error.status(), 2);
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
  // A refused name must leave no temporary file behind; such files are recognised here by "~pc" in
  // their names.
  for (const auto& entry : fs::directory_iterator("."))
    EXPECT_EQ(entry.path().string().find("~pc"), std::string::npos) << entry.path();
}

TEST_F(OutputFileTest, AFailedWriteIsUndoneWholeAndToldOnce) {
  pc::OutputFile file("out.txt", "the test output");
  {
    // "line one" with its newline is 9 bytes and fits under the limit of 10. The second line would
    // bring the file to 18 bytes, so a single byte of it could still land; that byte has to be
    // taken out again for the file to read "line one" alone.
    pc_test::FileSizeLimit limit(10);
    EXPECT_TRUE(write(file, "line one\n"));
    EXPECT_FALSE(write(file, "line two\n"));
    EXPECT_FALSE(write(file, "3\n"));  // nothing after a failure, though it would fit
  }
  EXPECT_TRUE(file.failed());
  EXPECT_TRUE(pc::hostOutputFailed());
  EXPECT_EQ(readFile(file.temporaryPath()), "line one\n");
  EXPECT_FALSE(file.commit());
  EXPECT_FALSE(fs::exists("out.txt"));  // the cut file is kept beside the name
  EXPECT_TRUE(fs::exists(file.temporaryPath()));
  pc::resetHostOutputFailed();
}

TEST_F(OutputFileTest, NumberedNamesAreReservedAtOnce) {
  writeText("shot-0001.png", "");
  // shot-0001.png counts as taken although it is empty, so numbering goes on at 0002.
  auto first = pc::OutputFile::reserveNumbered(".", "shot", "png", "the screenshot");
  auto second = pc::OutputFile::reserveNumbered(".", "shot", "png", "the screenshot");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->path(), "./shot-0002.png");
  EXPECT_EQ(second->path(), "./shot-0003.png");  // the first's number is taken before it writes
  write(*second, "second");
  EXPECT_TRUE(second->commit());
  EXPECT_EQ(readFile("shot-0003.png"), "second");
  first.reset();  // never written: its name is free again
  EXPECT_FALSE(fs::exists("shot-0002.png"));
}

TEST_F(OutputFileTest, AnOutputNeverReplacesAnInputOfTheRun) {
  writeText("play.txt", "1 end\n");
  fs::create_hard_link("play.txt", "hard.txt");
  fs::create_symlink("play.txt", "soft.txt");
  pc::Settings s = runtime_test::testSettings();
  s.script = "play.txt";
  // One file under four names: its own, another spelling, a hard link and a symbolic link.
  // Comparing the path strings would catch just the first, so the check has to work on the file
  // that a name leads to.
  for (const char* name : {"play.txt", "./play.txt", "hard.txt", "soft.txt"}) {
    SCOPED_TRACE(name);
    s.tracePath = name;
    try {
      pc::RunOutputs outputs(s);
      ADD_FAILURE() << "accepted";
    } catch (const pc::HostError& error) {
      EXPECT_NE(std::string(error.what()).find("would overwrite the script it plays play.txt"), std::string::npos)
          << error.what();
    }
  }
  // Two outputs of one run must not share a file either. Here out.txt does not exist yet, so the
  // clash has to be found without an existing file to compare.
  s.tracePath = "out.txt";
  s.recordPath = "./out.txt";
  EXPECT_THROW(pc::RunOutputs{s}, pc::HostError);
  EXPECT_EQ(readFile("play.txt"), "1 end\n");
  EXPECT_FALSE(fs::exists("out.txt"));
}

}  // namespace
