// The include rule of HACKING.md, checked: every #include of a room's file
// names its own room, a room the rule lets it include, the standard library
// or a library the rule gives that room. The rule is read from HACKING.md
// itself, so the page and the check cannot part.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_pc.h"

namespace {

namespace fs = std::filesystem;

struct Rule {
  std::map<std::string, std::set<std::string>> edges;      // room -> rooms it may include
  std::map<std::string, std::set<std::string>> libraries;  // header or "prefix/" -> rooms
};

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fenced block after `marker` in HACKING.md, as lines of words; words
// from "(" on are a note.
std::vector<std::vector<std::string>> table(const std::string& page, const std::string& marker) {
  std::vector<std::vector<std::string>> rows;
  const std::size_t at = page.find(marker);
  if (at == std::string::npos) return rows;
  const std::size_t open = page.find("```", at);
  const std::size_t start = page.find('\n', open) + 1;
  const std::size_t end = page.find("```", start);
  std::istringstream lines(page.substr(start, end - start));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string word; words >> word && word[0] != '(';) row.push_back(word);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

Rule readRule(const std::string& page) {
  Rule rule;
  for (const auto& row : table(page, "<!-- include rule: rooms -->")) {
    if (row[0] == "room") continue;  // the heading
    auto& allowed = rule.edges[row[0]];
    for (std::size_t i = 1; i < row.size(); ++i)
      if (row[i] != "-") allowed.insert(row[i]);
  }
  for (const auto& row : table(page, "<!-- include rule: libraries -->")) {
    if (row[0] == "library") continue;
    // library, its headers (a name, or a folder ending in '/'), then the rooms
    std::size_t i = 1;
    std::vector<std::string> headers;
    for (; i < row.size() && (row[i].find('.') != std::string::npos || row[i].back() == '/'); ++i)
      headers.push_back(row[i]);
    for (const auto& header : headers)
      for (std::size_t r = i; r < row.size(); ++r) rule.libraries[header].insert(row[r]);
  }
  return rule;
}

// The room of a file: the longest room folder it lies in; "" for none.
std::string roomOf(const Rule& rule, const std::string& file) {
  std::string best;
  for (const auto& [room, allowed] : rule.edges) {
    const std::string folder = room + "/";
    if (file.compare(0, folder.size(), folder) == 0 && room.size() > best.size() &&
        (room != "platform" || file.find('/', folder.size()) == std::string::npos))
      best = room;
  }
  return best;
}

bool isStandardHeader(const std::string& name) {
  static const std::set<std::string> posix = {"dirent.h", "fcntl.h", "poll.h",     "stdio.h",  "strings.h",
                                              "time.h",   "unistd.h", "sys/stat.h", "sys/types.h"};
  return name.find('.') == std::string::npos || posix.count(name) != 0;
}

const std::set<std::string>* libraryRooms(const Rule& rule, const std::string& header) {
  for (const auto& [name, rooms] : rule.libraries) {
    if (name.back() == '/' ? header.compare(0, name.size(), name) == 0 : header == name) return &rooms;
  }
  return nullptr;
}

// Every include of a room's file that the rule does not allow, as
// "FILE:LINE: ROOM includes WHAT (...)".
std::vector<std::string> violations(const fs::path& root, const Rule& rule) {
  std::vector<std::string> found;
  const std::regex include(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
  std::vector<std::string> files;
  for (const auto& [room, allowed] : rule.edges) {
    if (!fs::is_directory(root / room)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / room)) {
      const std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp" || ext == ".c"))
        files.push_back(fs::relative(entry.path(), root).generic_string());
    }
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  for (const std::string& file : files) {
    const std::string room = roomOf(rule, file);
    if (room.empty()) continue;
    std::istringstream lines(fileText(root / file));
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string name = m[2];
      const std::string where = file + ":" + std::to_string(number) + ": " + room + " includes " + name;
      // A project header is named from the top of the tree; one named from
      // the file's own folder is resolved there.
      std::string target;
      if (fs::exists(root / name) && name.find('/') != std::string::npos) {
        target = fs::path(name).lexically_normal().generic_string();
      } else if (fs::exists((root / file).parent_path() / name)) {
        target = fs::relative(((root / file).parent_path() / name).lexically_normal(), root).generic_string();
        found.push_back(where + " (name it from the top of the tree)");
        continue;
      }
      if (target.empty()) {
        if (isStandardHeader(name) && m[1] == "<") continue;
        const auto* rooms = libraryRooms(rule, name);
        if (!rooms) {
          found.push_back(where + " (a header the rule does not know)");
        } else if (!rooms->count(room)) {
          found.push_back(where + " (a library this room may not use)");
        }
        continue;
      }
      const std::string to = roomOf(rule, target);
      if (to.empty()) {
        found.push_back(where + " (outside every room)");
      } else if (to == room) {
        continue;
      } else if (!rule.edges.at(room).count(to)) {
        found.push_back(where + " (" + room + " may not include " + to + ")");
      } else if (target.find("_internal.h") != std::string::npos) {
        found.push_back(where + " (another room's internal header)");
      }
    }
  }
  return found;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

const fs::path kSource = PC_SOURCE_DIR;

TEST(IncludeRule, HackingMdListsTheRoomsAndTheirEdges) {
  const Rule rule = readRule(fileText(kSource / "HACKING.md"));
  for (const char* room : {"platform", "platform/screen", "platform/host", "platform/board", "game", "music"})
    EXPECT_TRUE(rule.edges.count(room)) << room;
  // Every room named as an edge is a room of the list.
  for (const auto& [room, allowed] : rule.edges)
    for (const auto& to : allowed) EXPECT_TRUE(rule.edges.count(to)) << room << " -> " << to;
  EXPECT_TRUE(rule.libraries.count("SDL.h"));
}

TEST(IncludeRule, EveryIncludeOfTheSourceIsAnEdgeTheRuleAllows) {
  const Rule rule = readRule(fileText(kSource / "HACKING.md"));
  EXPECT_EQ(joined(violations(kSource, rule)), "");
}

// A tree of a few rooms with one include of each kind the rule refuses.
TEST(IncludeRule, AnIncludeAcrossAWallIsNamedByFileAndLine) {
  const Rule rule = readRule(R"(
<!-- include rule: rooms -->
```
room              may include
platform          -
platform/screen   platform
platform/host     platform platform/screen
game              platform platform/screen
```
<!-- include rule: libraries -->
```
library   headers        rooms
SDL2      SDL.h SDL2/    platform/host
```
)");
  pc_test::TempDirectory tree("house");
  const fs::path root = tree.path();
  auto write = [&](const std::string& name, const std::string& text) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name) << text;
  };
  write("platform/vtime.h", "#pragma once\n");
  write("platform/screen/video.h", "#pragma once\n#include \"platform/vtime.h\"\n");
  write("platform/screen/video_internal.h", "#pragma once\n");
  write("platform/host/output_file.h", "#pragma once\n#include <SDL2/SDL.h>\n#include <vector>\n");
  write("platform/screen/draw.cpp",
        "#include \"platform/screen/video.h\"\n\n#include \"platform/host/output_file.h\"\n");
  write("game/shots.cpp", "#include <string>\n#include <SDL.h>\n#include \"platform/screen/video_internal.h\"\n"
                          "#include \"../platform/vtime.h\"\n#include <unknown/thing.h>\n");
  EXPECT_EQ(joined(violations(root, rule)),
            "game/shots.cpp:2: game includes SDL.h (a library this room may not use)\n"
            "game/shots.cpp:3: game includes platform/screen/video_internal.h (another room's internal header)\n"
            "game/shots.cpp:4: game includes ../platform/vtime.h (name it from the top of the tree)\n"
            "game/shots.cpp:5: game includes unknown/thing.h (a header the rule does not know)\n"
            "platform/screen/draw.cpp:3: platform/screen includes platform/host/output_file.h "
            "(platform/screen may not include platform/host)\n");
}

}  // namespace
