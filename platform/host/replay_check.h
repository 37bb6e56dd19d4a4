#pragma once
// A recording that checks its replay (docs/script.md): the header holds a
// fingerprint of what the run reads ("#% ..." lines: the program's version,
// the game directory's files, the soundfont), and at each second of the
// PC's clock a check line ("#= SECOND DIGEST") holds a digest of the PC's
// state. A replay compares both as it goes: a differing fingerprint is a
// warning naming what differs; the first differing check line ends the
// replay with kDivergedStatus (unless --replay-lenient), and so does a
// replay that does not reach its end or lacks a check line of a second.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/vtime.h"

namespace pc {

inline constexpr int kDivergedStatus = 3;

// A recording's own lines of the check: its fingerprint ("#% ..." lines)
// and its check lines by second.
struct RecordedCheck {
  std::vector<std::string> prints;
  std::map<std::int64_t, std::string> expected;
};
RecordedCheck parseRecordedCheck(const std::string& text);

// The fingerprint lines of the current directory and this PC, for the
// header of a recording being written.
std::vector<std::string> fingerprintLines();

// The soundfont as a recording names it: its file name when it is in one
// of the soundfont folders (a replay looks for it there), else the path.
std::string soundfontNameOf(const std::string& path);

// A digest of the state a faithful replay repeats: the screen, the
// palette, the keyboard's shift state and the random sequence.
std::uint64_t stateDigest();

// Power on: no recording or replay checked yet.
void resetReplayCheck();

// Once the PC is on, where the recorder takes its fingerprint: a replay
// reads the recording's check lines and warns of each fingerprint that
// differs.
void startReplayCheck();

// At every refresh, after the host's input of the refresh: at each whole
// second a check line to `record` while recording (nullptr: none), and
// while replaying a recording that has them a comparison. Throws
// PowerOff{kDivergedStatus} at a divergence.
using CheckLineRecorder = void (*)(const std::string& line);
void checkReplayAtRefresh(CheckLineRecorder record);

// The recording's `end` is the next line of the replay, at TIME.
void replayEndsAt(Nanos time);

// Check lines of the replay are still to come: a recording without an
// `end` (its run was killed) plays on, without input, to its last.
bool replayAwaitsChecks();

// The replay played its last line (`end`, or the last event of a recording
// without one): a check line due at this refresh is compared, and one past
// it is a divergence.
void replayReachedEnd();

// A run's exit status once its program has ended: a replay that diverged,
// or stopped before its end for any reason (a file missing, the program
// ended early, the window closed), is kDivergedStatus, with a line saying
// why; 2 (an unusable file or setting) stays.
int replayVerdict(int status);

}  // namespace pc
