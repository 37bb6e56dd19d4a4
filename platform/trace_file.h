#pragma once
// The run's trace file (--trace): lines a program writes about its own
// state, outside the PC (no virtual time, no DOS file). The host that writes
// it installs its opener; a program only ever sees this.
#include <memory>
#include <string>

namespace pc {

class TraceFile {
 public:
  virtual ~TraceFile() = default;
  // False once the file failed or was put in place.
  virtual bool writable() const = 0;
  virtual void write(const std::string& text) = 0;
};

// The trace file the settings ask for: the same one at every program start
// of a run; nullptr when they ask for none, or (with a note) when no host
// writes it.
std::shared_ptr<TraceFile> runTraceFile();

// The host's: the trace file of this path, nullptr when it has none.
using TraceFileOpener = std::shared_ptr<TraceFile> (*)(const std::string& path);
void setTraceFileOpener(TraceFileOpener opener);

}  // namespace pc
