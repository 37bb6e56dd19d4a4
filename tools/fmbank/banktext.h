#pragma once
// The text source of the FM instrument bank (docs/sound.md has the format).
#include <stdexcept>
#include <string>

#include "platform/sound/fm_bank.h"

namespace fmbank {

// "where:line: what" for anything the source gets wrong.
class BankError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every patch of the source; throws BankError. `where` names the source in
// messages.
pc::sound::FmBank parseBankText(const std::string& text, const std::string& where);

}  // namespace fmbank
