#pragma once
// The build's version: the project's own, and in a git checkout what
// `git describe --always --dirty` said when the program was built.
namespace apps {

extern const char* const kVersion;      // "0.1.0"
extern const char* const kGitDescribe;  // "1a2b3c4-dirty", or "" outside a checkout
extern const char* const kSourceDate;   // YYYY-MM-DD of the source: the manual's date

}  // namespace apps
