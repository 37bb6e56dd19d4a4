// One JSON line of play state per frame, for bug reports and replay checks.
// The file is outside the PC: it costs no virtual time and no DOS file.
#include <iostream>
#include <memory>
#include <string>

#include "game/play_state.h"
#include "game/stages.h"
#include "platform/float_text.h"
#include "platform/trace_file.h"
#include "platform/vtime.h"

namespace game {

namespace {

struct Trace {
  // The run's trace file: the host checked the name before power on and
  // puts the file in place when the run ends.
  std::shared_ptr<pc::TraceFile> out;
  // Counts restarts, not starts: it is 0 during the first start.
  int programStarts = 0;
  long frame = 0;
};
Trace trace;

void putFloat(std::string& line, float value) { pc::appendShortest(line, value); }

void putText(std::string& line, const std::string& text) {
  static const char* const kHex = "0123456789abcdef";
  line += '"';
  for (const char ch : text) {
    // Plain char may be signed; without the cast a byte such as 0x84 could be negative and give a
    // wrong index into kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      line += '\\';
      line += ch;
    } else if (c < 0x20 || c >= 0x7F) {
      line += "\\u00";
      line += kHex[c >> 4];
      line += kHex[c & 15];
    } else {
      line += ch;
    }
  }
  line += '"';
}

void key(std::string& line, const char* name) {
  // The leading comma means that a member must already stand in the object; traceFrame writes
  // "frame" by hand for that reason. The name is not escaped, so it must hold no quotes or
  // backslashes.
  line += ", \"";
  line += name;
  line += "\": ";
}

void field(std::string& line, const char* name, float value) {
  key(line, name);
  putFloat(line, value);
}

void field(std::string& line, const char* name, std::int16_t value) {
  key(line, name);
  line += std::to_string(value);
}

void field(std::string& line, const char* name, const std::string& value) {
  key(line, name);
  putText(line, value);
}

template <typename Array>
void arrayField(std::string& line, const char* name, const Array& values) {
  key(line, name);
  line += '[';
  // Entry 0 is skipped because slots and stars count from 1, so the first JSON element is number
  // 1.
  for (std::size_t i = 1; i < values.size(); ++i) {
    if (i > 1) line += ", ";
    // The choice must be made at compile time, since putText does not accept a float and putFloat
    // does not accept a string.
    if constexpr (std::is_same_v<typename Array::value_type, std::string>) {
      putText(line, values[i]);
    } else {
      putFloat(line, values[i]);
    }
  }
  line += ']';
}

}  // namespace

// Whether `menu` has already started since the PC was powered on: its
// first stage is then among the pacing marks.
bool startedBeforeInThisPc() {
  // The name must stay equal to the one typeGetReady marks, or restarts are no longer recognised.
  for (const pc::StageMark& mark : pc::stageMarks())
    if (mark.name == "GET READY typing") return true;
  return false;
}

void openTrace() {
  std::shared_ptr<pc::TraceFile> out = pc::runTraceFile();
  // Restarts of the game append to the file; a new PC run starts it afresh.
  if (out && out == trace.out && startedBeforeInThisPc()) {
    ++trace.programStarts;
    trace.out->write("{\"restart\": " + std::to_string(trace.programStarts) + "}\n");
  } else {
    trace.out = std::move(out);
    trace.programStarts = 0;
  }
  trace.frame = 0;
}

void traceFrame() {
  if (!trace.out || !trace.out->writable()) return;
  const PlayState& s = state;
  std::string line;
  line.reserve(2048);
  line += "{\"frame\": ";
  line += std::to_string(++trace.frame);
  field(line, "starsOption", s.starsOption);
  field(line, "musicOption", s.musicOption);
  field(line, "shipFile", s.shipFile);
  field(line, "difficultyWord", s.difficultyWord);
  field(line, "shipWidth", s.shipWidth);
  field(line, "shipHeight", s.shipHeight);
  field(line, "shipDamageFactor", s.shipDamageFactor);
  field(line, "gunOffsetX", s.gunOffsetX);
  field(line, "gunOffsetY", s.gunOffsetY);
  field(line, "shotColour", s.shotColour);
  field(line, "shotSpeed", s.shotSpeed);
  field(line, "shotLength", s.shotLength);
  field(line, "shotTail", s.shotTail);
  field(line, "shipSpeed", s.shipSpeed);
  field(line, "hitDamage", s.hitDamage);
  field(line, "enemyShotSpeed", s.enemyShotSpeed);
  field(line, "shipX", s.shipX);
  field(line, "shipY", s.shipY);
  field(line, "fireCounter", s.fireCounter);
  field(line, "shotFlying", s.shotFlying);
  field(line, "shotX", s.shotX);
  field(line, "shotY", s.shotY);
  arrayField(line, "enemyX", s.enemyX);
  arrayField(line, "enemyY", s.enemyY);
  arrayField(line, "enemyState", s.enemyState);
  arrayField(line, "blastRadius", s.blastRadius);
  arrayField(line, "enemyShotActive", s.enemyShotActive);
  arrayField(line, "enemyShotX", s.enemyShotX);
  arrayField(line, "enemyShotY", s.enemyShotY);
  arrayField(line, "starX", s.starX);
  arrayField(line, "starY", s.starY);
  field(line, "kills", s.kills);
  field(line, "damage", s.damage);
  field(line, "gaugeDirty", s.gaugeDirty);
  field(line, "speedFactor", s.speedFactor);
  field(line, "enemyShotBoost", s.enemyShotBoost);
  field(line, "frameDelay", s.frameDelay);
  field(line, "delayCounter", s.delayCounter);
  field(line, "fpsDisplayOn", s.fpsDisplayOn);
  field(line, "frameCount", s.frameCount);
  field(line, "fpsShown", s.fpsShown);
  field(line, "lastClockText", s.lastClockText);
  field(line, "keyText", s.keyText);
  field(line, "mouseX", s.mouseX);
  field(line, "mouseY", s.mouseY);
  field(line, "leftButton", s.leftButton);
  field(line, "rightButton", s.rightButton);
  line += "}\n";
  trace.out->write(line);
}

}  // namespace game
