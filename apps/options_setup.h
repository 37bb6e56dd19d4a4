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

// One thing the set-up screen lets the player choose: options.dat's value
// or a setting of the settings file, with the values it steps through.
struct SetupChoice {
  std::string name;                 // as setup NAME VALUE takes it
  std::string label;                // "Ship", "Window scale"
  std::vector<std::string> values;  // as setup takes them
  std::size_t chosen = 0;           // the one chosen
  std::size_t was = 0;              // the one in the file
  bool setting = false;             // of the settings file
};
// The choices with the values the files hold now; throws SetupError when
// options.dat cannot be read or changed.
std::vector<SetupChoice> setupChoices(const std::string& dir, const std::string& shipped,
                                      const std::string& settingsFile);
// How a value of a choice reads on the screen: "on", "ship 3", "80 %".
std::string choiceText(const SetupChoice& choice, const std::string& value);
// Saves what changed as setup NAME VALUE... would; "" or why it could not.
std::string saveSetupChoices(const std::vector<SetupChoice>& choices, const std::string& dir,
                             const std::string& shipped, const std::string& settingsFile);

// The options.dat that the game ships with.
const std::string& shippedOptionsDat();

// The same bytes with CR LF line ends when the file's lines end in LF
// alone (as an editor may save it) and are then twelve fields one to a
// line; nullopt for any other file.
std::optional<std::string> withCrLfLines(const std::string& bytes);

// The program: `setup [NAME VALUE]...`, `setup --reset`; with no arguments it shows the
// values, or, when `interactive`, runs a menu on `in`/`out`. For the
// installed game `dir` is the player's folder (made when a change is saved)
// and `shipped` the package's data folder, whose options.dat counts until
// the player has one.
// `settingsFile` is the PC's settings file, whose everyday settings (scale,
// fullscreen, volume, soundfont, renderer, gamepad-speed, gamepad-dead-zone)
// setup shows and changes by name too; empty: only options.dat.
int setupMain(const std::vector<std::string>& args, const std::string& dir, bool interactive, std::istream& in,
              std::ostream& out, std::ostream& err, const std::string& shipped = {},
              const std::string& settingsFile = {});

}  // namespace apps
