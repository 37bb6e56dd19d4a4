/*
 * Runs the numbered-file calls on real files in the current directory and compares what they
 * return, raise or leave on disk. An open call ties a number to a file until closeFile or
 * closeAllFiles frees it, so several checks depend on numbers that earlier lines left open.
 * Failures go through raisedBy, which hands back the error's text and the place it names. Where
 * only the data differs, a table of cases shares one loop. The last test covers the environment
 * values instead of files.
 */
#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "pc_fixture.h"

namespace pc::test {
namespace {

class FilesTest : public PcDirTest {};

TEST_F(FilesTest, ReadFieldSplitsLinesAsTheAlgorithmSays) {
  struct Case {
    const char* what;
    std::string content;
    // The fields in reading order. One more read after them must fail, so the list has to be
    // complete.
    std::vector<std::string> fields;
  };
  // A comma or a CR ends a field, while a LF alone is dropped and joins the lines around it.
  // Blanks and tabs before a value and blanks after it go, but inner blanks stay: tab, "ab  c ",
  // comma gives "ab  c". Quotes protect a comma, and whatever follows the closing quote is skipped
  // up to the next separator.
  const Case cases[] = {
      {"blanks around a value", "  on  \r\n", {"on"}},
      {"quoted field keeps its comma", "\"a, b\",x\r\n", {"a, b", "x"}},
      {"text after a closing quote is skipped", "\"q\" junk,next\r\n", {"q", "next"}},
      {"tabs before, blanks inside", "\tab  c ,d\r\n", {"ab  c", "d"}},
      {"bare LF lines run together", "label\nvalue\nother,last\n", {"labelvalueother", "last"}},
      {"CR alone ends a field", "one\rtwo\r\n", {"one", "two"}},
      {"no line end at the end", "a,b", {"a", "b"}},
      {"quote running into the end", "\"open", {"open"}},
      {"empty line is an empty field", "a\r\n\r\nb\r\n", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    writeFile("options.dat", c.content);
    openTextInput("options.dat", 1);
    for (const std::string& f : c.fields) EXPECT_EQ(readField(1), f) << c.what;
    // A line end after the last value must not produce an extra empty field: "x" with CR LF is one
    // field, and the next read is past the end.
    const Raised end = raisedBy([] { readField(1); });
    EXPECT_EQ(end.text, errors::kInputPastEnd) << c.what;
    EXPECT_NE(end.where.find("\"options.dat\""), std::string::npos);
    EXPECT_NE(end.where.find("CR LF"), std::string::npos);
    // Frees number 1 for the next case, which opens it again.
    closeFile(1);
  }
}

TEST_F(FilesTest, OpeningErrorsNameTheFile) {
  EXPECT_EQ(raisedBy([] { openTextInput("missing.dat", 1); }).text, errors::kFileNotFound);
  EXPECT_EQ(raisedBy([] { openTextInput("missing.dat", 1); }).where, "\"missing.dat\"");
  // A directory exists but cannot be opened or deleted as a file, so the error differs from that
  // for a missing name, also when the letter case differs.
  std::filesystem::create_directory("adir");
  EXPECT_EQ(raisedBy([] { openTextInput("adir", 1); }).text, errors::kPathFileAccess);
  EXPECT_EQ(raisedBy([] { openTextOutput("ADIR", 1); }).text, errors::kPathFileAccess);
  EXPECT_EQ(raisedBy([] { openByteFile("adir", 1); }).text, errors::kPathFileAccess);
  EXPECT_EQ(raisedBy([] { deleteFile("adir"); }).text, errors::kPathFileAccess);
  EXPECT_EQ(raisedBy([] { deleteFile("nothing.bat"); }).text, errors::kFileNotFound);
  // A failed open must not keep its number.
  EXPECT_EQ(openFileCount(), 0);

  writeFile("a.txt", "x\r\n");
  openTextInput("a.txt", 2);
  // Number 2 is in use from here on, and the checks below need it open.
  EXPECT_EQ(raisedBy([] { openTextInput("a.txt", 2); }).text, errors::kFileAlreadyOpen);
  EXPECT_EQ(raisedBy([] { readField(3); }).text, errors::kBadFileNumber);
  // Neither 0 nor 256 is a valid file number, whatever is open.
  EXPECT_EQ(raisedBy([] { closeFile(0); }).text, errors::kBadFileNumber);
  EXPECT_EQ(raisedBy([] { openTextInput("a.txt", 256); }).text, errors::kBadFileNumber);
  EXPECT_EQ(raisedBy([] { writeLine(2, "no"); }).text, errors::kBadFileMode);
  // An open file is recognised by the file itself and not by the spelling: "A.TXT" and "A.txt"
  // both mean the a.txt held by number 2.
  EXPECT_EQ(raisedBy([] { deleteFile("A.TXT"); }).text, errors::kFileAlreadyOpen);
  EXPECT_EQ(raisedBy([] { openTextOutput("A.txt", 3); }).text, errors::kFileAlreadyOpen);
  // The refused open for output must not have emptied the file on its way to the error.
  EXPECT_EQ(readField(2), "x");  // still all there
  EXPECT_EQ(freeFileNumber(), 1);
  closeFile(2);
  EXPECT_EQ(raisedBy([] { closeFile(2); }).text, errors::kBadFileNumber);
}

TEST_F(FilesTest, TextOutputWritesCrLfLinesAndEmptiesOldFiles) {
  // At 28 bytes this is longer than the 12 written below, so any old bytes left behind would show
  // at the end.
  writeFile("kartu.bat", "old content that is longer\r\n");
  openTextOutput("kartu.bat", 1);
  writeLine(1, "sbmidchk");
  writeLine(1, "");
  closeFile(1);
  EXPECT_EQ(fileBytes("kartu.bat"), "sbmidchk\r\n\r\n");
  // Opening for output creates the file at once, even if nothing is ever written to it.
  openTextOutput("new.txt", 4);
  closeAllFiles();
  EXPECT_EQ(fileBytes("new.txt"), "");
  EXPECT_EQ(openFileCount(), 0);
}

TEST_F(FilesTest, AFullDiskIsAnErrorNamingTheFile) {
  std::error_code ec;
  // On Linux, writes to this device fail as on a full disk. The error code keeps a failed link
  // from throwing, so the test can skip itself.
  std::filesystem::create_symlink("/dev/full", "full.txt", ec);
  if (ec || !std::filesystem::exists("full.txt")) GTEST_SKIP() << "no full device to stand in for a full disk";
  openTextOutput("FULL.TXT", 1);
  // The error must come from this call and not wait for the file to be closed.
  const Raised r = raisedBy([] { writeLine(1, "echo off"); });
  EXPECT_EQ(r.text, errors::kDiskFull);
  // The error names the file as the program wrote it, not as the directory spells it.
  EXPECT_NE(r.where.find("\"FULL.TXT\""), std::string::npos);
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
  // Needs a file system that tells upper from lower case, as do the two files side by side below.
  EXPECT_FALSE(std::filesystem::exists("Options.Dat"));

  // An exact match wins over one that differs in case.
  writeFile("options.dat", "");
  EXPECT_EQ(findDosFile("options.dat"), "options.dat");
  EXPECT_EQ(findDosFile("OPTIONS.DAT"), "OPTIONS.DAT");
  // Capitals come before small letters in byte order, 'O' being 79 and 'o' 111.
  EXPECT_EQ(findDosFile("Options.dat"), "OPTIONS.DAT");  // the first in byte order
  EXPECT_EQ(findDosFile("none.dat"), std::nullopt);
  EXPECT_EQ(findDosFile(""), std::nullopt);
  std::filesystem::create_directory("Sub");
  writeFile("Sub/File.Txt", "");
  // Each part of the path is matched, and the result has the spelling found on disk.
  EXPECT_EQ(findDosFile("SUB/FILE.TXT"), "Sub/File.Txt");
  openTextOutput("SUB/NEW.TXT", 1);  // created in the directory that matches
  closeFile(1);
  EXPECT_TRUE(std::filesystem::exists("Sub/NEW.TXT"));

  deleteFile("options.DAT");
  // Neither name matches exactly, so this asks only that one of the two files is gone, not which.
  EXPECT_TRUE(std::filesystem::exists("options.dat") != std::filesystem::exists("OPTIONS.DAT"));
}

TEST_F(FilesTest, RenameNeverReplaces) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    const char* from;
    const char* to;
    bool renamed;
    // In byte order, to match the sorted listing below.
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
    // Each file holds its own name, so an overwritten or swapped file is noticed in the check of
    // the contents.
    for (const auto& f : c.files) writeFile(f, f);
    EXPECT_EQ(renameDosFile(c.from, c.to), c.renamed) << c.what;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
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
  // The length is given because the data contains zeros, which would otherwise cut it short.
  writeFile("tune.mid", std::string("MThd\0\0\0\6", 8));
  openByteFile("TUNE.MID", 2);
  EXPECT_EQ(fileLength(2), 8);
  EXPECT_EQ(readBytes(2, 4), "MThd");
  // Reading goes on where the last read stopped: 4 of the 8 bytes are left, so a request for 10
  // yields 4 and the next one yields nothing.
  EXPECT_EQ(readBytes(2, 10), std::string("\0\0\0\6", 4));  // past the end: what is there
  EXPECT_EQ(readBytes(2, 1), "");
  // A count far past the end costs what the file holds, not what was asked.
  openByteFile("tune.mid", 5);
  // The same file under a second number has its own position: number 2 is at the end, while number
  // 5 starts at the first byte.
  EXPECT_EQ(readBytes(5, 2), "MT");
  EXPECT_EQ(readBytes(5, std::numeric_limits<int>::max()), std::string("hd\0\0\0\6", 6));
  closeFile(5);
  EXPECT_EQ(raisedBy([] { readBytes(2, -1); }).text, errors::kIllegalFunctionCall);
  EXPECT_EQ(raisedBy([] { readField(2); }).text, errors::kBadFileMode);
  EXPECT_EQ(freeFileNumber(), 3);
  closeFile(1);
  // The lowest free number is given out, so 1 comes back although 2 is still in use.
  EXPECT_EQ(freeFileNumber(), 1);
}

TEST_F(FilesTest, DosEnvironment) {
  EXPECT_EQ(environmentValue("BLASTER"), "");
  setEnvironmentValue("blaster", "A220 I5 D1 T6");
  EXPECT_EQ(environmentValue("BLASTER"), "A220 I5 D1 T6");
  EXPECT_EQ(environmentValue("Blaster"), "A220 I5 D1 T6");
  // Setting an empty value reads the same as never having set the name.
  setEnvironmentValue("BLASTER", "");
  EXPECT_EQ(environmentValue("BLASTER"), "");
  setEnvironmentValue("PATH", "C:\\");
  clearEnvironment();
  EXPECT_EQ(environmentValue("PATH"), "");
}

}  // namespace
}  // namespace pc::test
