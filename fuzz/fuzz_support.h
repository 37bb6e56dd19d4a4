#pragma once
// What every fuzzer needs: a private scratch directory as the current
// directory, a fresh headless PC per input, and a host that ends a run that
// goes on too long.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "apps/programs.h"
#include "platform/host/host.h"
#include "platform/input/keyboard.h"
#include "platform/board/machine.h"
#include "platform/settings.h"
#include "tests/support/temp_pc.h"
#include "platform/vtime.h"

namespace fuzz {

// Once per process: a scratch directory of our own becomes the current one;
// it goes when the fuzzer exits normally.
inline void enterScratchDirectory() {
  static std::string scratch = (std::filesystem::temp_directory_path() / "pc-fuzz-XXXXXX").string();
  if (!mkdtemp(scratch.data()) || chdir(scratch.c_str()) != 0) {
    std::perror("pc fuzz: scratch directory");
    std::abort();
  }
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  });
}

// Empties the current (scratch) directory, so each input starts alike.
inline void clearScratchDirectory() {
  DIR* dir = opendir(".");
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") std::remove(name.c_str());
  }
  closedir(dir);
}

inline void writeFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

inline pc::Settings headlessSettings() {
  pc::Settings s = pc_test::headlessSettings();
  s.blaster = "";
  return s;
}

// Ends a program after `refreshes` virtual refreshes with an untrapped
// break, and keeps pressing Enter from then on so that a run-time error
// report's key wait ends too.
class BudgetHost : public pc::Host {
 public:
  explicit BudgetHost(std::uint64_t refreshes) : budget_(refreshes) {}
  void refresh() override {
    if (++seen_ < budget_) return;
    pc::requestBreak();
    pc::keyEvent(28, false, true);
    pc::keyEvent(28, false, false);
  }
  bool exhausted() const { return seen_ >= budget_; }

 private:
  std::uint64_t budget_;
  std::uint64_t seen_ = 0;
};

}  // namespace fuzz
