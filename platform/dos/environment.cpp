// The PC's DOS environment: names are kept in upper case, as DOS's SET
// keeps them, and looked up the same way.
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/cost_model.h"
#include "platform/dos/files.h"
#include "platform/vtime.h"

namespace pc {
namespace {

std::vector<std::pair<std::string, std::string>> variables;  // in the order set

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string environmentValue(const std::string& name) {
  checkPoint();
  charge(cost::kCall);
  const std::string key = upper(name);
  for (const auto& [n, v] : variables)
    if (n == key) return v;
  return "";
}

void setEnvironmentValue(const std::string& name, const std::string& value) {
  const std::string key = upper(name);
  std::erase_if(variables, [&](const auto& entry) { return entry.first == key; });
  // An empty value removes the variable, as "SET NAME=" does.
  if (!value.empty()) variables.emplace_back(key, value);
}

void clearEnvironment() { variables.clear(); }

}  // namespace pc
