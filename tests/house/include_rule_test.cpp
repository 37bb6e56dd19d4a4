// The include rule of HACKING.md, checked: every #include of a room's file
// names its own room, a room the rule lets it include, the standard library
// or a library the rule gives that room; and no modules (a header with its
// source) include each other round in a cycle. The rule is read from
// HACKING.md itself, so the page and the check cannot part.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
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
  static const std::set<std::string> posix = {"dirent.h", "elf.h",      "fcntl.h",    "poll.h",     "sched.h",    "stdio.h",
                                              "strings.h", "time.h",    "unistd.h",   "sys/file.h", "sys/stat.h",
                                              "sys/types.h"};
  return name.find('.') == std::string::npos || posix.count(name) != 0;
}

const std::set<std::string>* libraryRooms(const Rule& rule, const std::string& header) {
  for (const auto& [name, rooms] : rule.libraries) {
    if (name.back() == '/' ? header.compare(0, name.size(), name) == 0 : header == name) return &rooms;
  }
  return nullptr;
}

const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");

// The source files of every room, relative to the root.
std::vector<std::string> roomFiles(const fs::path& root, const Rule& rule) {
  std::vector<std::string> files;
  for (const auto& [room, allowed] : rule.edges) {
    if (!fs::is_directory(root / room)) continue;
    for (auto it = fs::recursive_directory_iterator(root / room); it != fs::recursive_directory_iterator(); ++it) {
      const auto& entry = *it;
      // npm's packages (the page's test tools) are not the project's files.
      if (entry.is_directory() && entry.path().filename() == "node_modules") {
        it.disable_recursion_pending();
        continue;
      }
      const std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp" || ext == ".c"))
        files.push_back(fs::relative(entry.path(), root).generic_string());
    }
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

// Every include of a room's file that the rule does not allow, as
// "FILE:LINE: ROOM includes WHAT (...)".
std::vector<std::string> violations(const fs::path& root, const Rule& rule) {
  std::vector<std::string> found;
  for (const std::string& file : roomFiles(root, rule)) {
    const std::string room = roomOf(rule, file);
    if (room.empty()) continue;
    std::istringstream lines(fileText(root / file));
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      std::smatch m;
      if (!std::regex_search(line, m, kInclude)) continue;
      const std::string name = m[2];
      const std::string where = file + ":" + std::to_string(number) + ": " + room + " includes " + name;
      // A project header is named from the top of the tree; one named from
      // the file's own folder is resolved there (in quotes only: the
      // compiler never looks there for <...>).
      std::string target;
      if (fs::exists(root / name) && name.find('/') != std::string::npos) {
        target = fs::path(name).lexically_normal().generic_string();
      } else if (m[1] == "\"" && fs::exists((root / file).parent_path() / name)) {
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

// Modules that include each other round, each cycle as one line:
// "a -> b (FILE:LINE) -> a (FILE:LINE)". A module is a header with its
// source ("platform/vtime" is vtime.h and vtime.cpp); a room's
// *_internal.h belongs to the room's files, not to a module.
std::vector<std::string> cycles(const fs::path& root, const Rule& rule) {
  struct Edge {
    std::string to, where;
  };
  std::map<std::string, std::vector<Edge>> graph;
  auto moduleOf = [](const std::string& file) { return fs::path(file).replace_extension().generic_string(); };
  for (const std::string& file : roomFiles(root, rule)) {
    if (file.find("_internal.h") != std::string::npos) continue;
    std::istringstream lines(fileText(root / file));
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      std::smatch m;
      if (!std::regex_search(line, m, kInclude) || m[1] != "\"") continue;
      const std::string name = m[2];
      if (!fs::exists(root / name) || name.find("_internal.h") != std::string::npos) continue;
      const std::string from = moduleOf(file), to = moduleOf(name);
      if (from != to) graph[from].push_back({to, file + ":" + std::to_string(number)});
    }
  }
  // Tarjan's strongly connected components; a component of two or more
  // modules is a cycle, shown along one round through it.
  std::map<std::string, int> index, low;
  std::vector<std::string> stack;
  std::set<std::string> onStack;
  std::vector<std::string> found;
  int next = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    onStack.insert(v);
    for (const Edge& e : graph[v]) {
      if (!index.count(e.to)) {
        visit(e.to);
        low[v] = std::min(low[v], low[e.to]);
      } else if (onStack.count(e.to)) {
        low[v] = std::min(low[v], index[e.to]);
      }
    }
    if (low[v] != index[v]) return;
    std::set<std::string> component;
    std::string w;
    do {
      w = stack.back();
      stack.pop_back();
      onStack.erase(w);
      component.insert(w);
    } while (w != v);
    if (component.size() < 2) return;
    // A round from the component's first module back to it, through the
    // shortest paths within the component.
    const std::string start = *component.begin();
    std::map<std::string, std::pair<std::string, std::string>> cameFrom;  // module -> (previous, where)
    std::vector<std::string> queue = {start};
    std::string last;
    std::string lastWhere;
    for (std::size_t i = 0; i < queue.size() && last.empty(); ++i) {
      for (const Edge& e : graph[queue[i]]) {
        if (!component.count(e.to)) continue;
        if (e.to == start) {
          last = queue[i];
          lastWhere = e.where;
          break;
        }
        if (!cameFrom.count(e.to)) {
          cameFrom[e.to] = {queue[i], e.where};
          queue.push_back(e.to);
        }
      }
    }
    std::vector<std::string> steps = {" -> " + start + " (" + lastWhere + ")"};
    for (std::string at = last; at != start; at = cameFrom[at].first)
      steps.push_back(" -> " + at + " (" + cameFrom[at].second + ")");
    std::string text = start;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) text += *step;
    found.push_back(text);
  };
  for (const auto& [module, edges] : graph)
    if (!index.count(module)) visit(module);
  std::sort(found.begin(), found.end());
  return found;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// A file of a small fixture tree, its folders made on the way.
void writeFile(const fs::path& root, const std::string& name, const std::string& text) {
  fs::create_directories((root / name).parent_path());
  std::ofstream(root / name) << text;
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

TEST(IncludeRule, NoModulesOfTheSourceIncludeEachOtherRound) {
  const Rule rule = readRule(fileText(kSource / "HACKING.md"));
  EXPECT_EQ(joined(cycles(kSource, rule)), "");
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
  auto write = [&](const std::string& name, const std::string& text) { writeFile(root, name, text); };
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

// Three modules round in a room, and one beside them that its internal
// header does not join to them.
TEST(IncludeRule, ACycleOfModulesIsNamedWithTheIncludesThatCloseIt) {
  const Rule rule = readRule(R"(
<!-- include rule: rooms -->
```
room              may include
platform          -
```
)");
  pc_test::TempDirectory tree("house");
  const fs::path root = tree.path();
  auto write = [&](const std::string& name, const std::string& text) { writeFile(root, name, text); };
  write("platform/a.h", "#pragma once\n");
  write("platform/a.cpp", "#include \"platform/a.h\"\n#include \"platform/b.h\"\n");
  write("platform/b.h", "#pragma once\n\n#include \"platform/c.h\"\n");
  write("platform/c.h", "#pragma once\n");
  write("platform/c.cpp", "#include \"platform/c.h\"\n#include \"platform/a.h\"\n");
  write("platform/d.h", "#pragma once\n#include \"platform/d_internal.h\"\n");
  write("platform/d_internal.h", "#pragma once\n#include \"platform/d.h\"\n");
  EXPECT_EQ(joined(cycles(root, rule)),
            "platform/a -> platform/b (platform/a.cpp:2) -> platform/c (platform/b.h:3) -> platform/a (platform/c.cpp:2)\n");
}

}  // namespace
