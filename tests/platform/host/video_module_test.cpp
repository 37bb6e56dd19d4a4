// The video module is loaded only when its folder and file are the
// player's or root's and no one else's to change, when the file is a whole
// shared library, and when it is of this build; anything else is refused
// with the reason, without hanging or crashing the run.
#include "platform/host/video_module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/runtime_fixture.h"

namespace {

namespace fs = std::filesystem;
const std::string kBuilt = PC_BINARY_DIR "/lib/nebula-run/pc-video.so";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  chmod(path.c_str(), 0644);
}

class VideoModuleTest : public runtime_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directory("lib");
    chmod("lib", 0755);
  }
  std::string folder() const { return (dir_ / "lib").string(); }
  std::string file() const { return folder() + "/pc-video.so"; }
};

TEST_F(VideoModuleTest, TheBuildsOwnModuleLoads) {
  writeFile(file(), readFile(kBuilt));
  EXPECT_EQ(pc::videoModuleRefusal(folder()), "");
}

TEST_F(VideoModuleTest, AnythingElseIsRefusedWithTheReason) {
  const std::string module = readFile(kBuilt);
  ASSERT_GT(module.size(), 8192u);
  struct Case {
    const char* what;
    std::function<void(const std::string& file, const std::string& folder)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", [](auto&, auto&) {}, "is not installed (looked for "},
      {"a FIFO", [](auto& f, auto&) { mkfifo(f.c_str(), 0644); }, "is not loaded: not a regular file"},
      {"a link", [](auto& f, auto&) { fs::create_symlink(kBuilt, f); }, "cannot be opened: Too many levels"},
      {"cut to 1000 bytes", [&](auto& f, auto&) { writeFile(f, module.substr(0, 1000)); }, "it is cut short"},
      {"cut to 4096 bytes", [&](auto& f, auto&) { writeFile(f, module.substr(0, 4096)); }, "it is cut short"},
      {"cut short by one byte", [&](auto& f, auto&) { writeFile(f, module.substr(0, module.size() - 1)); },
       "it is cut short"},
      {"not a library", [](auto& f, auto&) { writeFile(f, std::string(5000, 'x')); }, "not a shared library"},
      {"of another version",
       [&](auto& f, auto&) {
         std::string other = module;
         std::smatch found;
         ASSERT_TRUE(std::regex_search(other, found, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+\\+[0-9a-f]{16}")));
         char& last = other[static_cast<std::size_t>(found.position(0) + found.length(0) - 1)];
         last = last == '0' ? '1' : '0';
         writeFile(f, other);
       },
       "is not this program's (version "},
      {"writable by others",
       [&](auto& f, auto&) {
         writeFile(f, module);
         chmod(f.c_str(), 0666);
       },
       "is not loaded: it is writable by others"},
      {"in a folder others may write",
       [&](auto& f, auto& d) {
         writeFile(f, module);
         chmod(d.c_str(), 0777);
       },
       "is writable by others"},
  };
  // The loader loads through /proc/self/fd/N, and the C library takes a
  // name it has loaded before for that library: a descriptor kept open
  // for each case gives each its own N.
  std::vector<int> kept;
  for (const Case& c : cases) {
    kept.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    fs::remove_all(folder());
    fs::create_directory(folder());
    chmod(folder().c_str(), 0755);
    c.make(file(), folder());
    const std::string refusal = pc::videoModuleRefusal(folder());
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << c.what << ": " << refusal;
    EXPECT_NE(refusal.find(file()), std::string::npos) << c.what << " is not named: " << refusal;
  }
  for (int fd : kept) close(fd);
}

TEST_F(VideoModuleTest, AModuleOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  writeFile(file(), readFile(kBuilt));
  ASSERT_EQ(chown(file().c_str(), 65534, 65534), 0);
  EXPECT_NE(pc::videoModuleRefusal(folder()).find("it belongs to another user"), std::string::npos);
  ASSERT_EQ(chown(file().c_str(), 0, 0), 0);
  ASSERT_EQ(chown(folder().c_str(), 65534, 65534), 0);
  EXPECT_NE(pc::videoModuleRefusal(folder()).find("lib belongs to another user"), std::string::npos);
}

}  // namespace
