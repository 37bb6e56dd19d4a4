#pragma once
// The installed game's player folder: the writes of its drive C:, held by
// one PC at a time. The hold is a lock on a file in the folder; the kernel
// lets go of it when the PC ends however it ends, so a killed PC never
// keeps the next one out.
#include <string>

namespace apps {

// The copies that the earlier launcher script laid out in the player's
// folder, which would hide the install's own files: program files of any
// build, copies the same as a shipped file (options.dat too, while the
// player has not changed it), the video module and the shipped mark. What
// the player made stays.
void removeFormerCopies(const std::string& folder, const std::string& shipped);

class PlayerFolderHold {
 public:
  enum class Result { Held, Running, Failed };

  // Takes the folder (which must exist) for this process.
  Result take(const std::string& folder);
  // With Running: the PID of the PC that holds it (0 when it cannot be
  // read); with Held: the PID of a PC that held it and did not let go in
  // order (killed), else 0.
  long otherPid() const { return otherPid_; }
  // With Failed: why, in a few words.
  const std::string& error() const { return error_; }

  // Lets go in order: the lock file goes.
  ~PlayerFolderHold();

 private:
  int fd_ = -1;
  std::string path_;
  long otherPid_ = 0;
  std::string error_;
};

}  // namespace apps
