/*
 * Filters an XDG folder variable: a null, empty or relative value gives nullptr, an absolute one
 * the caller's own pointer.
 */
#include "platform/xdg.h"

#include <string>

#include "platform/notes.h"

namespace pc {

const char* xdgFolder(const char* name, const char* value) {
  if (!value || !*value) return nullptr;
  if (*value == '/') return value;
  hostNoteOnce(std::string("relative ") + name,
               std::string(name) + "=" + value + " is not an absolute path; it is ignored, as the XDG rules say");
  return nullptr;
}

}  // namespace pc
