#pragma once
// The text source of the FM instrument bank (docs/sound.md has the format).
#include <array>
#include <stdexcept>
#include <string>

#include "formats/fm_bank.h"

namespace formats {

// "where:line: what" for anything the source gets wrong.
class FmBankTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The names the source gives its patches (empty where it gives none). The
// bank file does not keep them; they are for people and the audition.
struct FmBankNames {
  std::array<std::string, 128> program;
  std::array<std::string, 16> family;
  std::array<std::string, 128> drum;
};

// Every patch of the source; throws FmBankTextError. `where` names the
// source in messages; `names`, when given, receives the patches' names.
FmBank parseFmBankText(const std::string& text, const std::string& where, FmBankNames* names = nullptr);

}  // namespace formats
