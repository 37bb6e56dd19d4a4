#pragma once
// The XDG base-directory variables as their rules read them.

namespace pc {

// An XDG folder variable's VALUE when it is an absolute path; nullptr for
// none, and for a relative one, which is ignored, as the XDG rules say, with
// a note (once) naming it.
const char* xdgFolder(const char* name, const char* value);

}  // namespace pc
