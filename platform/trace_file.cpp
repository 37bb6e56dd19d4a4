/*
 * Hands the settings' trace path to the opener installed last; with none installed, or when it
 * returns null, the request ends in a note and a nullptr.
 */
#include "platform/trace_file.h"

#include "platform/notes.h"
#include "platform/settings.h"

namespace pc {
namespace {
TraceFileOpener opener = nullptr;
}

std::shared_ptr<TraceFile> runTraceFile() {
  const std::string& path = settings().tracePath;
  if (path.empty()) return nullptr;
  std::shared_ptr<TraceFile> file = opener ? opener(path) : nullptr;
  if (!file) hostNote("the trace file " + path + " is written only in a run of the PC's host");
  return file;
}

void setTraceFileOpener(TraceFileOpener newOpener) { opener = newOpener; }

}  // namespace pc
