/*
 * Builds the manual page as one string of man macros, section after section in the order a reader
 * sees them. Prose goes through line(), which escapes and wraps it, while tags, headings and macro
 * lines are appended as they stand, so table text placed in those has to pass roff() first. The
 * options, values, keys, gamepad and environment sections are loops over tables kept elsewhere, so
 * a new row shows up without an edit here. versionText stands apart and shares only the version
 * constant with the page.
 */
#include "apps/manual.h"

#include <cctype>
#include <string>

#include "apps/options_setup.h"
#include "apps/version.h"
#include "platform/settings.h"

namespace apps {
namespace {

// Text as roff reads it: a backslash is \e, every hyphen the \- that man
// pages write in options (the tables' texts name options in passing), and
// a line never starts as a request.
std::string roff(const std::string& text) {
  std::string out;
  // Byte by byte, so the backslashes added here are not escaped again: --speed becomes \-\-speed.
  // A second call on the result would spoil it (\- would turn into \e\-), so a text passes through
  // exactly once.
  for (char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  return out;
}

// A paragraph's text as input lines of at most 78 bytes, broken at blanks.
std::string line(const std::string& text) {
  // Escaped before it is measured, so that the width counts the added backslashes too. The text
  // handed in must therefore be plain, without font changes or escapes of its own.
  const std::string escaped = roff(text);
  std::string out;
  std::size_t start = 0;
  while (start < escaped.size()) {
    std::size_t end = escaped.size();
    if (end - start > 78) {
      // The blank may sit at start + 78 itself, which gives a piece of 78 bytes. With blanks at 70
      // and 79 the piece ends at 70. rfind can also run back to a blank of an earlier line, which
      // "blank > start" rejects; the word is then too long to break and the line runs on to the
      // next blank after it.
      std::size_t blank = escaped.rfind(' ', start + 78);
      end = blank != std::string::npos && blank > start ? blank : escaped.find(' ', start + 78);
      // No blank is left either, so the rest goes out as one long line.
      if (end == std::string::npos) end = escaped.size();
    }
    std::string piece = escaped.substr(start, end - start);
    // roff takes a dot or an apostrophe in the first column for a request and would swallow the
    // line; \& prints nothing but moves the character off that column. This is tested for each
    // piece after wrapping, since a break can bring such a word to the front.
    if (!piece.empty() && (piece[0] == '.' || piece[0] == '\'')) piece = "\\&" + piece;
    out += piece + "\n";
    // Steps over the blank broken at. After the last piece this is one past the end, which ends
    // the loop; an empty text gives no line at all.
    start = end + 1;
  }
  return out;
}

// Bold names and an italic argument, with the short name and the argument left out when the row
// has none. It must stay a single input line, because the .TP before it takes just the next line
// as its tag.
std::string optionHeading(const pc::SettingRow& row) {
  std::string text;
  if (row.shortName) text += "\\fB\\-" + roff(row.shortName) + "\\fR, ";
  text += "\\fB\\-\\-" + roff(row.name) + "\\fR";
  if (row.argument) text += " \\fI" + roff(row.argument) + "\\fR";
  return text + "\n";
}

// A row's help line as a sentence.
std::string sentence(std::string text) {
  // toupper is undefined for negative values, hence the cast. The full stop is added here, so the
  // tables' texts come without one.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text + ".";
}

std::string section(const char* name) { return std::string(".SH ") + name + "\n"; }

// The two arguments differ: the tag is already in roff and brings its own line end, as .TP reads
// one input line as the tag, while the text is plain and is escaped by line().
std::string tagged(const std::string& tag, const std::string& text) {
  return ".TP\n" + tag + line(text);
}

}  // namespace

std::string versionText(const std::string& programName) {
  std::string text = programName + " (Nebula Run) " + kVersion;
  // An empty kGitDescribe leaves the whole bracket out.
  if (*kGitDescribe) text += std::string(" (git ") + kGitDescribe + ")";
  return text + "\n";
}

std::string manualPage(const std::string& docDir) {
  std::string page;
  // A line starting with .\" is a roff comment: it can be read in the page's source but is not
  // printed.
  page += ".\\\" Made by the build (apps/manual.cpp) from the table of settings: edit that.\n";
  // The arguments of .TH are split at blanks, so those that contain blanks stand in quotes. The
  // date has no quotes and must not contain a blank, or the ones after it move one place on.
  page += std::string(".TH NEBULA\\-RUN 6 ") + kSourceDate + " \"Nebula Run " + kVersion + "\" \"Games Manual\"\n";
  page += section("NAME");
  page += "nebula\\-run \\- a side\\-view space shooter on a DOS PC of its own\n";
  page += section("SYNOPSIS");
  page += ".B nebula\\-run\n.RI [ options ]\n.br\n";
  page += ".B nebula\\-run setup\n.RI [ name\\ value \" ...]\"\n.br\n";
  page += ".B ./starter\n.RI [ options ]\n.RB [ \\-\\- ]\n.RI [ arguments ]\n";

  page += section("DESCRIPTION");
  page += line("Nebula Run is a side-view space shooter for a DOS PC with VGA graphics, a mouse and a Sound "
               "Blaster card, played in a stand-in for that PC: the launcher starter draws its intro and starts "
               "the game menu, in one window, steered with the mouse (or a gamepad), with music through "
               "FluidSynth or the card's emulated FM chip.");
  page += ".PP\n";
  page += line("nebula-run makes (or updates) the player's game directory and runs starter there. Each program "
               "file of the game directory (starter, menu.jod, sbmidchk.exe, sbmidi.exe, sb122old.exe, setup) "
               "starts a PC that runs that program. Options come before the program's own arguments, which go "
               "to it as DOS passes them; -- ends the options.");

  page += section("OPTIONS");
  page += line("Each option has an environment variable (named in brackets) and a line of the settings file "
               "with the option's name (speed = 2), except where said. Options beat variables, variables beat "
               "the file. Flags given by variable or in the file take 1 or 0.");
  // The text is put together plain and escaped once by line(). sentence() runs first, so the
  // variable's name comes after the full stop: help "a text" with variable X reads "A text. [X]".
  for (const pc::SettingRow& row : pc::settingRows()) {
    std::string text = sentence(row.help);
    if (row.variable) text += std::string(" [") + row.variable + "]";
    if (!row.fileKey) text += " Not in the settings file.";
    page += ".TP\n" + optionHeading(row) + line(text);
  }
  page += ".PP\n" + line("A value the PC cannot use is refused with a message and exit status 2. Build and install use: "
               "--stamp-program ID FILE writes the program file FILE for program ID; "
               "--write-settings-template writes the settings file if there is none.");

  page += section("SETUP");
  page += line("nebula-run setup (./setup in the game directory) shows the values of options.dat by their "
               "meaning and changes them by name, as in");
  // .RS and .RE indent the example and have to stay a pair. Escaped, the command is 69 bytes, so
  // line() keeps it on one input line.
  page += ".PP\n.RS\n" + line("nebula-run setup ship alus5.dat difficulty vaikea music on driver fm") + ".RE\n.PP\n";
  page += line("Without arguments on a terminal it is a small menu. It keeps every other byte of the file "
               "(labels, quotes, CR LF line ends) and writes it as the PC's drive does. The values:");
  // The names come from the table that the set-up command itself looks them up in. The accepted
  // text is written by hand there, so a new word among a value's choices is not mentioned here
  // until that text is changed too.
  for (const OptionsValue& value : optionsValues()) page += tagged("\\fB" + roff(value.name) + "\\fR\n", value.accepted);

  page += section("KEYS");
  page += line("In the window every key goes to the PC as its keyboard would send it, by key position, with the "
               "characters of the desktop's layout, except " + pc::windowOwnKeysPhrase() +
               ", which are the window's own.");
  for (const pc::ControlRow& key : pc::windowKeys()) {
    page += tagged("\\fB" + roff(key.control) + "\\fR\n", sentence(key.action));
  }
  page += ".PP\n" + line(pc::kHowToQuit);
  page += ".PP\n" + line("In the game the mouse steers the ship, the left button fires, F1 and F2 slow it down and "
                         "speed it up, F3 doubles the enemies' and the ship's speed, F4 shows the frame rate, Q ends "
                         "the game; Esc skips the waits of the intro.");

  page += section("GAMEPAD");
  page += line("A game controller (hot-plugged or there from the start) drives the PC's mouse and two keys; the PC "
               "sees only a mouse and a keyboard, and a recording records what they did.");
  for (const pc::ControlRow& control : pc::gamepadControls()) {
    page += tagged("\\fB" + roff(control.control) + "\\fR\n", sentence(control.action));
  }
  page += ".PP\n" + line("The stick's speed grows with its deflection beyond the dead zone, up to --gamepad-speed "
                         "screen pixels a second of the PC's clock (the screen is 320 by 200); the d-pad moves at "
                         "full speed.");

  page += section("ENVIRONMENT");
  for (const pc::SettingRow& row : pc::settingRows()) {
    // A second pass over the option rows, skipping those without a variable. It points to the
    // option instead of repeating its help: the row "speed" gives "As --speed."
    if (row.variable) page += tagged("\\fB" + roff(row.variable) + "\\fR\n", std::string("As --") + row.name + ".");
  }
  page += tagged("\\fBXDG_CONFIG_HOME\\fR\n", "Where the settings file is (default ~/.config).");
  page += tagged("\\fBXDG_DATA_HOME\\fR\n", "Where nebula-run keeps the game directory (default ~/.local/share).");
  page += tagged("\\fBSDL_VIDEODRIVER\\fR, \\fBSDL_AUDIODRIVER\\fR\n",
                 "SDL's choice of display and audio output (dummy: none), as for every SDL program.");

  page += section("FILES");
  page += tagged("\\fI~/.local/share/nebula\\-run/\\fR\n",
                 "The game directory of the installed game (under $XDG_DATA_HOME when set): the program files, "
                 "the data files and options.dat. It is the PC's drive C:.");
  page += tagged("\\fIoptions.dat\\fR\n",
                 "The game's options in the game directory: twelve CR LF lines, six pairs of a label and a value. "
                 "Never written over by an update; nebula-run setup changes it.");
  page += tagged("\\fI~/.config/nebula\\-run/settings.conf\\fR\n",
                 "The settings file (under $XDG_CONFIG_HOME when set): name = value lines named as the options. "
                 "The first start writes a template of every setting at its default.");
  page += tagged("\\fIscreenshot\\-0001.png\\fR, \\fIvideo\\-0001.mp4\\fR, ...\n",
                 "F12's screenshots and Shift+F12's videos, in the screenshot directory (--screenshot-dir; "
                 "default the current directory; for nebula-run, nebula-run in the pictures and videos "
                 "folders of xdg-user-dirs).");
  // The path is used in a tag, so it is escaped here: /usr/share/doc/nebula-run is written with
  // nebula\-run.
  page += tagged("\\fI" + roff(docDir) + "/\\fR\n",
                 "The documentation (under another prefix when installed there): README.md, docs/settings.md "
                 "(every setting), docs/script.md (input scripts), docs/sound.md and docs/data.md.");

  page += section("EXIT STATUS");
  page += tagged("\\fB0\\fR\n",
                 "The first program ended (the launcher says goodbye), a break ended it, an input script's end "
                 "came, or the PC was closed twice; --help, --version.");
  page += tagged("\\fB1\\fR\n",
                 "A run-time error ended the first program, no window could be opened, or (headless) a video "
                 "could not be written in full. The set-up command: options.dat could not be read or written.");
  page += tagged("\\fB2\\fR\n",
                 "A bad option, variable value, input script or recording, or a file the run must write and "
                 "cannot. The set-up command: a name or value it does not take.");
  page += tagged("\\fB3\\fR\n", "A replay diverged from its recording (the line names the second), or an "
                 "internal error of the PC.");

  page += section("SEE ALSO");
  page += line("The documentation named under FILES; fluidsynth(1).");
  return page;
}

}  // namespace apps
