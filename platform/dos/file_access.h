#pragma once
// Opening DOS files for the PC's own services; not for programs.
#include <cstdio>
#include <memory>
#include <string>

namespace pc::detail {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// "\"name\"" as errors show it.
std::string quoted(const std::string& name);
// Opens an existing file matched without regard to case: "File not found"
// when there is none, "Path/File access error" for a directory or a file
// that cannot be opened.
FileHandle openExisting(const std::string& name, const char* mode);
bool isDirectory(const std::string& path);

}  // namespace pc::detail
