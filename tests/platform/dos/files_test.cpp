/*
 * Exercises the DOS file layer against real files in the current directory, which plays drive C:.
 * Tests open files under BASIC file numbers, read or write through those numbers, and compare both
 * the results and the bytes left on disk. Failures are caught as a pair of error text and place,
 * so a test can check which file an error names. Text output takes its name only on closing, which
 * is why many checks come after the close. A second fixture adds links, a FIFO and a directory
 * outside the drive, and checks after every operation that nothing out there has changed.
 */
#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "tests/platform/pc_fixture.h"
#include "tests/support/file_size_limit.h"

namespace pc::test {
namespace {

class FilesTest : public PcDirTest {};

// Each case reads exactly the listed fields and then expects one more read to fail, so a field too
// many shows up as well as one too few.
TEST_F(FilesTest, ReadFieldSplitsLinesAsTheAlgorithmSays) {
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> fields;
    bool lineEndHint = false;  // the end names CR LF: a line feed came without its CR
  };
  // A bare line feed is dropped without ending the field, so label, value and other join until the
  // comma. Trimming at the end of a field takes blanks only: in "ab", blank, tab, blank the last
  // blank goes and the tab stops it, leaving the blank before the tab in place.
  const Case cases[] = {
      {"blanks around a value", "  on  \r\n", {"on"}},
      {"quoted field keeps its comma", "\"a, b\",x\r\n", {"a, b", "x"}},
      {"text after a closing quote is skipped", "\"q\" junk,next\r\n", {"q", "next"}},
      {"tabs before, blanks inside", "\tab  c ,d\r\n", {"ab  c", "d"}},
      {"bare LF lines run together", "label\nvalue\nother,last\n", {"labelvalueother", "last"}, true},
      {"CR alone ends a field", "one\rtwo\r\n", {"one", "two"}},
      {"no line end at the end", "a,b", {"a", "b"}},
      {"quote running into the end", "\"open", {"open"}},
      {"empty line is an empty field", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"only blanks go from the end, a tab stays", "ab \t \r\nc\t,d\r\n", {"ab \t", "c\t", "d"}},
      {"CR LF inside quotes is kept", "\"a\r\nb\",c\r\n", {"a\r\nb", "c"}},
      {"a bare LF inside quotes is dropped", "\"a\nb\",c\r\n", {"ab", "c"}, true},
      {"a lone CR, then a LF of its own", "a\r\r\n\n", {"a", ""}, true},
      {"a bare LF after a closing quote", "\"a\"\n,b\r\n", {"a", "b"}, true},
      {"a bare LF before a field", "a,\nb\r\n", {"a", "b"}, true},
  };
  for (const Case& c : cases) {
    writeFile("options.dat", c.content);
    openTextInput("options.dat", 1);
    for (const std::string& f : c.fields) EXPECT_EQ(readField(1), f) << c.what;
    const Raised end = raisedBy([] { readField(1); });
    EXPECT_EQ(end.text, errors::kInputPastEnd) << c.what;
    EXPECT_NE(end.where.find("\"options.dat\""), std::string::npos);
    // Compared both ways: the hint must appear after a dropped line feed and must be absent from
    // files with proper line ends.
    EXPECT_EQ(end.where.find("(lines must end in CR LF)") != std::string::npos, c.lineEndHint) << c.what;
    closeFile(1);
  }
}

// A field holds at most BASIC's longest string; a longer one is an error
// naming the file, whatever the file holds after it.
TEST_F(FilesTest, FieldsHaveABound) {
  // The bound itself still fits; one character more is the first length to fail.
  const std::size_t longest = kMaxFieldLength;
  for (const bool quoted : {false, true}) {
    const std::string q = quoted ? "\"" : "";
    // The first line holds a field of exactly the bound and a short one; the second holds a field
    // one over it with 1 MiB more behind.
    writeFile("options.dat", q + std::string(longest, 'x') + q + ",next\r\n" + q + std::string(longest + 1, 'y') +
                                 std::string(1 << 20, 'z') + q + "\r\n");
    openTextInput("options.dat", 1);
    EXPECT_EQ(readField(1), std::string(longest, 'x'));
    // Reading the next field intact shows that the one at the bound ended at its own comma, with
    // nothing lost or left over.
    EXPECT_EQ(readField(1), "next");
    const Raised r = raisedBy([] { readField(1); });
    EXPECT_EQ(r.text, errors::kLineBufferOverflow);
    EXPECT_NE(r.where.find("\"options.dat\""), std::string::npos);
    closeFile(1);
  }
}

TEST_F(FilesTest, OpeningErrorsNameTheFile) {
  EXPECT_EQ(raisedBy([] { openTextInput("missing.dat", 1); }).text, errors::kFileNotFound);
  EXPECT_EQ(raisedBy([] { openTextInput("missing.dat", 1); }).where, "\"missing.dat\"");
  std::filesystem::create_directory("adir");
  EXPECT_EQ(raisedBy([] { openTextInput("adir", 1); }).text, errors::kPathFileAccess);
  // The upper-case name finds the directory adir, so this is an access error and not a new file
  // called ADIR.
  EXPECT_EQ(raisedBy([] { openTextOutput("ADIR", 1); }).text, errors::kPathFileAccess);
  EXPECT_EQ(raisedBy([] { openByteFile("adir", 1); }).text, errors::kPathFileAccess);
  EXPECT_EQ(raisedBy([] { deleteFile("adir"); }).text, errors::kPathFileAccess);
  EXPECT_EQ(raisedBy([] { deleteFile("nothing.bat"); }).text, errors::kFileNotFound);
  // A failed open must not keep its file number, or later opens would run out of them.
  EXPECT_EQ(openFileCount(), 0);

  writeFile("a.txt", "x\r\n");
  // Number 2 stays open through the failures below. Each of them has to leave its read position
  // alone, which the read of "x" at the end confirms.
  openTextInput("a.txt", 2);
  EXPECT_EQ(raisedBy([] { openTextInput("a.txt", 2); }).text, errors::kFileAlreadyOpen);
  EXPECT_EQ(raisedBy([] { readField(3); }).text, errors::kBadFileNumber);
  // File numbers run from 1 to 255, so 0 and 256 are refused outright, while 3 above is a valid
  // number with nothing open on it.
  EXPECT_EQ(raisedBy([] { closeFile(0); }).text, errors::kBadFileNumber);
  EXPECT_EQ(raisedBy([] { openTextInput("a.txt", 256); }).text, errors::kBadFileNumber);
  EXPECT_EQ(raisedBy([] { writeLine(2, "no"); }).text, errors::kBadFileMode);
  // Open files are recognised whatever the letter case, so neither deleting nor opening for output
  // gets at the file held by number 2.
  EXPECT_EQ(raisedBy([] { deleteFile("A.TXT"); }).text, errors::kFileAlreadyOpen);
  EXPECT_EQ(raisedBy([] { openTextOutput("A.txt", 3); }).text, errors::kFileAlreadyOpen);
  EXPECT_EQ(readField(2), "x");  // still all there
  // Number 1 was never taken, and the lowest free number is the one returned.
  EXPECT_EQ(freeFileNumber(), 1);
  closeFile(2);
  EXPECT_EQ(raisedBy([] { closeFile(2); }).text, errors::kBadFileNumber);
}

TEST_F(FilesTest, TextOutputWritesCrLfLinesAndEmptiesOldFiles) {
  writeFile("kartu.bat", "old content that is longer\r\n");
  openTextOutput("kartu.bat", 1);
  writeLine(1, "sbmidchk");
  writeLine(1, "");
  closeFile(1);
  // The empty line is a bare CR LF, and nothing of the longer old content remains behind it.
  EXPECT_EQ(fileBytes("kartu.bat"), "sbmidchk\r\n\r\n");
  openTextOutput("new.txt", 4);
  // Closing everything completes an output just as closing its number does: a file nothing was
  // written to still appears, empty.
  closeAllFiles();
  EXPECT_EQ(fileBytes("new.txt"), "");
  EXPECT_EQ(openFileCount(), 0);
}

// A file that another program put under the name while it was open for
// output stays; the PC's is dropped, and closing it says so.
TEST_F(FilesTest, TextOutputNeverReplacesAFileMadeMeanwhile) {
  openTextOutput("taken.txt", 1);
  writeLine(1, "mine");
  writeFile("theirs.tmp", "theirs\r\n");
  // The rename puts a finished file under a name that was free when number 1 was opened, so the
  // clash can only be noticed on closing.
  std::filesystem::rename("theirs.tmp", "taken.txt");
  const Raised r = raisedBy([] { closeFile(1); });
  EXPECT_EQ(r.text, errors::kPathFileAccess);
  EXPECT_NE(r.where.find("\"taken.txt\""), std::string::npos);
  EXPECT_EQ(fileBytes("taken.txt"), "theirs\r\n");
  // Output is collected under a temporary name containing ~pc; none may be left once the close has
  // failed.
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_EQ(e.path().string().find("~pc"), std::string::npos) << e.path();
}

// A full disk (the file-size limit stands in for one): the error names the
// file at the line that did not fit, the old file stays as it was and no
// half-written file is left, under its name or beside it.
TEST_F(FilesTest, AFullDiskIsAnErrorNamingTheFile) {
  struct Case {
    const char* what;
    const char* before;  // nullptr: no such file yet
  };
  const Case cases[] = {{"a new file", nullptr}, {"an old file", "old lines\r\n"}};
  for (const Case& c : cases) {
    // Emptying the directory first lets the listing below be compared whole, so any leftover file
    // shows.
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove(e.path());
    if (c.before) writeFile("FULL.TXT", c.before);
    Raised r;
    {
      // Ten bytes, "echo off" with its CR LF, do not fit into four. The files are closed while the
      // limit still holds, so the close cannot complete the output late; the block then ends the
      // limit before the checks.
      pc_test::FileSizeLimit full(4);
      openTextOutput("full.txt", 1);
      r = raisedBy([] { writeLine(1, "echo off"); });
      closeAllFiles();
    }
    EXPECT_EQ(r.text, errors::kDiskFull) << c.what;
    EXPECT_NE(r.where.find("\"full.txt\""), std::string::npos) << c.what;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    // The old file is still listed under its own upper-case name, although it was opened in lower
    // case.
    EXPECT_EQ(names, c.before ? std::vector<std::string>{"FULL.TXT"} : std::vector<std::string>{}) << c.what;
    if (c.before) {
      EXPECT_EQ(fileBytes("FULL.TXT"), c.before) << c.what;
    }
  }
}

TEST_F(FilesTest, NamesMatchWithoutRegardToCase) {
  writeFile("OPTIONS.DAT", "x,y\r\n");
  openTextInput("options.dat", 1);
  EXPECT_EQ(readField(1), "x");
  closeFile(1);
  openTextOutput("Options.Dat", 1);  // writes into the existing file
  writeLine(1, "z");
  closeFile(1);
  EXPECT_EQ(fileBytes("OPTIONS.DAT"), "z\r\n");
  EXPECT_FALSE(std::filesystem::exists("Options.Dat"));

  // An exact match wins over one that differs in case.
  writeFile("options.dat", "");
  EXPECT_EQ(findDosFile("options.dat"), "options.dat");
  // With both spellings present, each exact name finds its own file; only a third spelling falls
  // back on the order.
  EXPECT_EQ(findDosFile("OPTIONS.DAT"), "OPTIONS.DAT");
  EXPECT_EQ(findDosFile("Options.dat"), "OPTIONS.DAT");  // the first in byte order
  EXPECT_EQ(findDosFile("none.dat"), std::nullopt);
  EXPECT_EQ(findDosFile(""), std::nullopt);
  std::filesystem::create_directory("Sub");
  writeFile("Sub/File.Txt", "");
  EXPECT_EQ(findDosFile("SUB/FILE.TXT"), "Sub/File.Txt");
  openTextOutput("SUB/NEW.TXT", 1);  // created in the directory that matches
  closeFile(1);
  EXPECT_TRUE(std::filesystem::exists("Sub/NEW.TXT"));

  // This spelling matches neither file exactly. Comparing the two results with != demands that
  // exactly one of them is gone, without fixing which.
  deleteFile("options.DAT");
  EXPECT_TRUE(std::filesystem::exists("options.dat") != std::filesystem::exists("OPTIONS.DAT"));
}

// A refused rename is reported by returning false, not by raising an error, so callers have to
// look at the result.
TEST_F(FilesTest, RenameNeverReplaces) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    const char* from;
    const char* to;
    bool renamed;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"plain", {"menu.jod"}, "menu.jod", "menu.exe", true, {"menu.exe"}},
      {"source in another case", {"MENU.JOD"}, "menu.jod", "menu.exe", true, {"menu.exe"}},
      {"missing source", {"other"}, "menu.jod", "menu.exe", false, {"other"}},
      {"target exists", {"menu.jod", "menu.exe"}, "menu.jod", "menu.exe", false, {"menu.exe", "menu.jod"}},
      {"target exists in another case", {"menu.jod", "MENU.EXE"}, "menu.jod", "menu.exe", false,
       {"MENU.EXE", "menu.jod"}},
  };
  for (const Case& c : cases) {
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove(e.path());
    // Each file holds its own name as content, so a later read shows whether a file was
    // overwritten or swapped.
    for (const auto& f : c.files) writeFile(f, f);
    EXPECT_EQ(renameDosFile(c.from, c.to), c.renamed) << c.what;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    // Directory order is unspecified, hence the sort. The expected lists must be in byte order
    // too, with capitals first: MENU.EXE before menu.jod.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.after) << c.what;
    if (!c.renamed) {
      for (const auto& f : c.files) EXPECT_EQ(fileBytes(f), f) << c.what;  // contents untouched
    }
  }
}

TEST_F(FilesTest, ByteFiles) {
  openByteFile("drivers.dat", 1);  // missing: created empty
  EXPECT_TRUE(std::filesystem::exists("drivers.dat"));
  EXPECT_EQ(fileLength(1), 0);
  EXPECT_EQ(readBytes(1, 4), "");
  EXPECT_EQ(freeFileNumber(), 2);
  // The explicit length keeps the zero bytes, which would otherwise end the string after MThd.
  writeFile("tune.mid", std::string("MThd\0\0\0\6", 8));
  openByteFile("TUNE.MID", 2);
  EXPECT_EQ(fileLength(2), 8);
  EXPECT_EQ(readBytes(2, 4), "MThd");
  // Reads move the position on: 4 of the 8 bytes are taken, so asking for 10 gives the remaining
  // 4, and the next read gives an empty string, not an error.
  EXPECT_EQ(readBytes(2, 10), std::string("\0\0\0\6", 4));  // past the end: what is there
  EXPECT_EQ(readBytes(2, 1), "");
  // A count far past the end costs what the file holds, not what was asked.
  openByteFile("tune.mid", 5);
  // The same file is open on numbers 2 and 5 with a position for each: 2 is at the end while 5
  // starts from the first byte.
  EXPECT_EQ(readBytes(5, 2), "MT");
  EXPECT_EQ(readBytes(5, std::numeric_limits<int>::max()), std::string("hd\0\0\0\6", 6));
  closeFile(5);
  EXPECT_EQ(raisedBy([] { readBytes(2, -1); }).text, errors::kIllegalFunctionCall);
  EXPECT_EQ(raisedBy([] { readField(2); }).text, errors::kBadFileMode);
  EXPECT_EQ(freeFileNumber(), 3);
  closeFile(1);
  // Number 2 is still open, so this is the lowest gap and not one past the highest number in use.
  EXPECT_EQ(freeFileNumber(), 1);
}

TEST_F(FilesTest, DosEnvironment) {
  // An unset variable reads as an empty string, the same as one set to an empty value further
  // down.
  EXPECT_EQ(environmentValue("BLASTER"), "");
  setEnvironmentValue("blaster", "A220 I5 D1 T6");
  EXPECT_EQ(environmentValue("BLASTER"), "A220 I5 D1 T6");
  EXPECT_EQ(environmentValue("Blaster"), "A220 I5 D1 T6");
  setEnvironmentValue("BLASTER", "");
  EXPECT_EQ(environmentValue("BLASTER"), "");
  setEnvironmentValue("PATH", "C:\\");
  clearEnvironment();
  EXPECT_EQ(environmentValue("PATH"), "");
}

}  // namespace
}  // namespace pc::test

namespace pc::test {
namespace {

// Drive C: is the current directory: names that lead out of it, links out
// of it and files that are not regular ones are refused, at once, and
// nothing outside is read, written, renamed or deleted.
class DriveTest : public FilesTest {
 protected:
  void SetUp() override {
    // The base goes first, so that the relative names below land in the current directory it
    // leaves.
    FilesTest::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "pc-outside-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the writable buffer, and the path may be
    // copied only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    outside_ = pattern;
    writeFile((outside_ / "secret.txt").string(), "secret\r\n");
    writeFile((outside_ / "linked.txt").string(), "linked\r\n");
    writeFile("options.dat", "on,off\r\n");
    std::filesystem::create_directory("Sub");
    writeFile("Sub/File.Txt", "sub\r\n");
    std::filesystem::create_symlink("options.dat", "in.lnk");
    std::filesystem::create_symlink(outside_ / "secret.txt", "out.lnk");
    std::filesystem::create_symlink(outside_, "dirout");
    std::filesystem::create_symlink("/dev/zero", "zero.lnk");
    std::filesystem::create_symlink("nowhere", "dangling");
    // A hard link needs both names on one file system, so the drive and the outside directory must
    // share one.
    std::filesystem::create_hard_link(outside_ / "linked.txt", "hard.txt");
    // A plain blocking open of a FIFO for reading waits until a writer comes; a regression here
    // could hang the test instead of failing it.
    ASSERT_EQ(::mkfifo("pipe.dat", 0600), 0);
  }
  void TearDown() override {
    FilesTest::TearDown();
    std::filesystem::remove_all(outside_);
  }
  std::string up() const { return "..\\" + outside_.filename().string() + "\\"; }
  // A snapshot of names and contents: comparing two of them reveals a changed, added or deleted
  // file alike.
  std::map<std::string, std::string> outsideFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(outside_))
      files[e.path().filename().string()] = fileBytes(e.path().string());
    return files;
  }
  std::filesystem::path outside_;
};

TEST_F(DriveTest, EveryNameResolvesOnTheDriveOrIsRefused) {
  enum class Op { Read, Write, Bytes, Delete, Rename };
  struct Case {
    Op op;
    std::string name;
    const char* error;  // "" when it works
  };
  const std::string abs = outside_.string() + "/secret.txt";
  // The rows run in order on one directory. The writes that replace in.lnk, out.lnk and hard.txt
  // come last, because earlier rows need them as links.
  const Case cases[] = {
      {Op::Read, "options.dat", ""},
      {Op::Read, "C:\\OPTIONS.DAT", ""},
      {Op::Read, "c:options.dat", ""},
      {Op::Read, "\\options.dat", ""},
      {Op::Read, "SUB\\FILE.TXT", ""},
      {Op::Read, "sub\\..\\options.dat", ""},
      {Op::Read, "in.lnk", ""},  // a link on the drive is followed
      {Op::Read, up() + "secret.txt", errors::kPathNotFound},
      {Op::Read, abs, errors::kPathNotFound},
      {Op::Read, "D:options.dat", errors::kPathNotFound},
      {Op::Read, "..", errors::kPathNotFound},
      {Op::Read, "options.dat\\x", errors::kPathNotFound},
      {Op::Read, "dirout\\secret.txt", errors::kPathNotFound},
      {Op::Read, "out.lnk", errors::kFileNotFound},
      {Op::Read, "zero.lnk", errors::kFileNotFound},
      {Op::Read, "dangling", errors::kFileNotFound},
      {Op::Read, "pipe.dat", errors::kPathFileAccess},  // at once, never waiting for a writer
      {Op::Read, "sub", errors::kPathFileAccess},
      {Op::Read, "hard.txt", ""},  // a hard link is a file of the drive
      {Op::Write, up() + "new.txt", errors::kPathNotFound},
      {Op::Write, abs, errors::kPathNotFound},
      {Op::Write, "pipe.dat", errors::kPathFileAccess},
      {Op::Bytes, "out.lnk", errors::kFileNotFound},
      {Op::Bytes, "dangling", errors::kFileNotFound},  // nothing created where it leads
      {Op::Bytes, "pipe.dat", errors::kPathFileAccess},
      {Op::Bytes, up() + "new.mid", errors::kPathNotFound},
      {Op::Delete, up() + "secret.txt", errors::kPathNotFound},
      {Op::Delete, abs, errors::kPathNotFound},
      {Op::Delete, "out.lnk", errors::kFileNotFound},
      {Op::Delete, "pipe.dat", errors::kPathFileAccess},
      {Op::Rename, up() + "secret.txt", errors::kFileNotFound},
      {Op::Rename, "out.lnk", errors::kFileNotFound},
      {Op::Write, "in.lnk", ""},    // the link is replaced, options.dat stays
      {Op::Write, "out.lnk", ""},   // the link is replaced, secret.txt stays
      {Op::Write, "hard.txt", ""},  // the entry is replaced, linked.txt stays
  };
  const auto outside = outsideFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first error ends the action, so a failed read skips the closing too. For writes the
    // close has to be inside, since that is where the entry is replaced and where errors can still
    // appear.
    const Raised r = raisedBy([&] {
      switch (c.op) {
        case Op::Read:
          openTextInput(c.name, 1);
          readField(1);
          break;
        case Op::Write:
          openTextOutput(c.name, 1);
          writeLine(1, "written");
          break;
        case Op::Bytes: openByteFile(c.name, 1); break;
        case Op::Delete: deleteFile(c.name); break;
        case Op::Rename:
          // Renaming only returns false, which is turned into an error here so that it can be
          // compared like the others. That error carries no file name, hence the empty place
          // allowed below.
          if (!renameDosFile(c.name, "renamed.txt")) raise(errors::kFileNotFound);
          break;
      }
      closeFile(1);
    });
    EXPECT_EQ(r.text, c.error);
    if (std::string(c.error) != "") {
      EXPECT_TRUE(r.where.empty() || r.where.find(c.name) != std::string::npos) << r.where;
    }
    // Frees number 1 after a case that failed between opening and closing; otherwise the next one
    // would find it in use.
    closeAllFiles();
    EXPECT_EQ(outsideFiles(), outside) << "a file outside the drive changed";
    // Also holds after writing to in.lnk, which pointed at this file: the write must not go
    // through the link.
    EXPECT_EQ(fileBytes("options.dat"), "on,off\r\n");
  }
  // The written links are files of their own now.
  EXPECT_EQ(fileBytes("in.lnk"), "written\r\n");
  EXPECT_FALSE(std::filesystem::is_symlink("in.lnk"));
  EXPECT_EQ(fileBytes("out.lnk"), "written\r\n");
  EXPECT_EQ(fileBytes("hard.txt"), "written\r\n");
  EXPECT_FALSE(std::filesystem::exists("renamed.txt"));
  // exists() follows links, so it is false for a link that leads nowhere. The line fails only if a
  // real file has taken the link's place.
  EXPECT_FALSE(std::filesystem::exists("dangling") && !std::filesystem::is_symlink("dangling"));
  // Opening a byte file creates a missing one, so following the dangling link would have made this
  // file.
  EXPECT_FALSE(std::filesystem::exists("nowhere"));
}

TEST_F(DriveTest, RenameStaysOnTheDrive) {
  EXPECT_FALSE(renameDosFile("options.dat", up() + "moved.dat"));
  EXPECT_FALSE(renameDosFile("options.dat", outside_.string() + "/moved.dat"));
  EXPECT_TRUE(renameDosFile("C:\\SUB\\FILE.TXT", "other.txt"));
  // A bare target name stays in the directory of the source, so the file is in Sub and not at the
  // top of the drive.
  EXPECT_EQ(fileBytes("Sub/other.txt"), "sub\r\n");
  // Still just secret.txt and linked.txt: neither refused rename moved a file there.
  EXPECT_EQ(outsideFiles().size(), 2u);
  EXPECT_TRUE(std::filesystem::exists("options.dat"));
}

}  // namespace
}  // namespace pc::test
