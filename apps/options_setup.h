#pragma once
// The set-up program of the game directory: shows options.dat's six values
// by what they mean and changes them by name, leaving every other byte of
// the file (labels, quotes, line ends) as it was. A host program: it runs
// on Linux beside the PC, not inside it.
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace apps {

// The values the programs read, by name: stars, music, ship, difficulty,
// driver (the sixth value is not used).
struct OptionsValue {
  const char* name;
  const char* accepted;  // for help and prompts
};
const std::vector<OptionsValue>& optionsValues();

// The value a player's word stands for ("FM" -> "2", "easy" -> "helppo",
// "5" -> "alus5.dat"), or nullopt when the programs do not accept it.
std::optional<std::string> canonicalValue(const std::string& name, const std::string& word);
// What a value of the file means to the programs, in a few words.
std::string valueMeaning(const std::string& name, const std::string& value);

// options.dat's bytes with the named values changed; throws SetupError
// when the file's twelve fields are not one to a line.
std::string withValues(const std::string& bytes, const std::vector<std::pair<std::string, std::string>>& changes);

class SetupError : public std::exception {
 public:
  SetupError(std::string message, int status) : message_(std::move(message)), status_(status) {}
  const char* what() const noexcept override { return message_.c_str(); }
  int status() const { return status_; }

 private:
  std::string message_;
  int status_;
};

// Reads DIR/options.dat as the game would find it: a link is followed only
// while it stays inside DIR. Sets `linkTarget` when it was a link.
std::string readOptionsDat(const std::string& dir, std::string* linkTarget = nullptr);
// Puts new contents in DIR/options.dat as the PC's drive writes a file
// (formats/replace_file.h): a new file created beside it, never through a
// link, renamed into place unless another program replaced it meanwhile.
void writeOptionsDat(const std::string& dir, const std::string& bytes);

// The program: `setup [NAME VALUE]...`; with no arguments it shows the
// values, or, when `interactive`, runs a menu on `in`/`out`.
int setupMain(const std::vector<std::string>& args, const std::string& dir, bool interactive, std::istream& in,
              std::ostream& out, std::ostream& err);

}  // namespace apps
