// The one writer of whole files: the name holds the old file or the whole
// new one, never half; a link's target and another process's file are
// never written over; nothing is left beside the name after a failure.
#include "formats/replace_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/file_size_limit.h"

namespace {

namespace fs = std::filesystem;
using formats::ReplacingFile;

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pc-formats-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  static void writeText(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::string readText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // How many entries the folder holds.
  static int entries() { return static_cast<int>(std::distance(fs::directory_iterator("."), fs::directory_iterator())); }
  // Begins a new version of `name` as it stands now.
  static void begin(ReplacingFile& file, const std::string& name) {
    formats::EntryAtName before;
    ASSERT_TRUE(formats::lookAtName(name, before));
    ASSERT_TRUE(file.begin(name, before, "test"));
  }

  fs::path dir_;
  fs::path previous_;
};

TEST_F(ReplaceFileTest, TheNameGetsTheWholeFileOnlyWhenPlaced) {
  writeText("out.txt", "old");
  ASSERT_EQ(chmod("out.txt", 0604), 0);
  ReplacingFile file;
  begin(file, "out.txt");
  EXPECT_EQ(fs::path(file.temporaryPath()).filename().string().rfind("out.txt.~test", 0), 0u) << file.temporaryPath();
  EXPECT_TRUE(file.append("new, "));
  EXPECT_TRUE(file.append("whole"));
  EXPECT_TRUE(file.writeAt(0, "N", 1));
  EXPECT_EQ(readText("out.txt"), "old");
  EXPECT_TRUE(file.finish(ReplacingFile::Sync::All));
  EXPECT_EQ(file.place(), ReplacingFile::Placed::Done);
  EXPECT_EQ(readText("out.txt"), "New, whole");
  struct stat st {};
  ASSERT_EQ(stat("out.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);  // the old mode exactly, whatever the umask
  EXPECT_EQ(entries(), 1);
}

TEST_F(ReplaceFileTest, ALinkIsReplacedAndWhatItLeadsToStays) {
  writeText("precious.txt", "precious");
  fs::create_symlink("precious.txt", "out.txt");
  ASSERT_TRUE(formats::replaceFile("out.txt", "new", "test", ReplacingFile::Sync::None));
  EXPECT_FALSE(fs::is_symlink("out.txt"));
  EXPECT_EQ(readText("out.txt"), "new");
  EXPECT_EQ(readText("precious.txt"), "precious");
}

TEST_F(ReplaceFileTest, AnotherProcesssFilePutThereMeanwhileStays) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "a name that had a file" : "a free name");
    fs::remove("out.txt");
    if (existed) writeText("out.txt", "old");
    ReplacingFile file;
    begin(file, "out.txt");
    file.append("mine");
    writeText("theirs.tmp", "theirs");
    fs::rename("theirs.tmp", "out.txt");
    EXPECT_EQ(file.place(), ReplacingFile::Placed::Taken);
    EXPECT_EQ(readText("out.txt"), "theirs");
    EXPECT_EQ(readText(file.temporaryPath()), "mine");  // the caller decides: kept or discarded
    file.discard();
    EXPECT_EQ(entries(), 1);
  }
  // A file written over in place since the start is another's too.
  writeText("out.txt", "old");
  ReplacingFile file;
  begin(file, "out.txt");
  writeText("out.txt", "theirs, longer");
  EXPECT_EQ(file.place(), ReplacingFile::Placed::Taken);
}

TEST_F(ReplaceFileTest, AFailureLeavesTheNameAsItWasAndNothingBesideIt) {
  writeText("out.txt", "old");
  {
    pc_test::FileSizeLimit limit(4);
    errno = 0;
    EXPECT_FALSE(formats::replaceFile("out.txt", "too long for the disk", "test", ReplacingFile::Sync::All));
    EXPECT_EQ(errno, EFBIG);
  }
  fs::create_directory("dir");
  EXPECT_FALSE(formats::replaceFile("dir", "x", "test", ReplacingFile::Sync::None));
  EXPECT_FALSE(formats::replaceFile("no/such/folder/x", "x", "test", ReplacingFile::Sync::None));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(readText("out.txt"), "old");
  EXPECT_TRUE(fs::is_directory("dir"));
  EXPECT_EQ(entries(), 2);
  // A writer that never places its file leaves nothing either.
  {
    ReplacingFile file;
    begin(file, "new.txt");
    file.append("half");
  }
  EXPECT_EQ(entries(), 2);
}

}  // namespace
