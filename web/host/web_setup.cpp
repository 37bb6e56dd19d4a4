// The page's set-up panel: options.dat's six values by meaning, read and
// written with the set-up program's own rules (apps/options_setup.h). The
// page keeps the file in the browser's storage; these calls only work on
// its bytes.
#include <emscripten.h>

#include <string>
#include <utility>
#include <vector>

#include "apps/options_setup.h"
#include "formats/options_fields.h"

namespace {

std::string result;  // what the last call gives back
std::string written;

std::string json(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7f) {
      static const char* const kHex = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" {

// The values as JSON: [{name, value, meaning, accepted}], the sixth (not
// read by the programs) last; or {"error": ...}.
EMSCRIPTEN_KEEPALIVE const char* web_setup_read(const char* bytes, int size) {
  const std::string file(bytes, static_cast<std::size_t>(size));
  const std::vector<formats::PlacedOptionsField> fields = formats::splitOptionsFields(file, 12);
  const auto& values = apps::optionsValues();
  if (fields.size() < 12) {
    result = "{\"error\": " + json("options.dat has " + std::to_string(fields.size()) + " of its twelve fields") + "}";
    return result.c_str();
  }
  result = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string value = fields[2 * i + 1].field.text;
    result += std::string(i ? ", " : "") + "{\"name\": " + json(values[i].name) + ", \"label\": " +
              json(fields[2 * i].field.text) + ", \"value\": " + json(value) + ", \"meaning\": " +
              json(apps::valueMeaning(values[i].name, value)) + ", \"accepted\": " + json(values[i].accepted) + "}";
  }
  result += ", {\"name\": \"spare\", \"label\": " + json(fields[10].field.text) + ", \"value\": " + json(fields[11].field.text) +
            ", \"meaning\": \"not read by the programs\", \"accepted\": \"\"}]";
  return result.c_str();
}

// A player's word for a value: {"value": the file's value or null, "meaning"}.
EMSCRIPTEN_KEEPALIVE const char* web_setup_word(const char* name, const char* word) {
  const auto value = apps::canonicalValue(name, word);
  result = value ? "{\"value\": " + json(*value) + ", \"meaning\": " + json(apps::valueMeaning(name, *value)) + "}"
                 : std::string("{\"value\": null}");
  return result.c_str();
}

// options.dat with the changes ("name=word" lines) made as setup makes
// them: 0 and the bytes at web_setup_written(), or 1 and the message as
// the result.
EMSCRIPTEN_KEEPALIVE int web_setup_write(const char* bytes, int size, const char* changes) {
  std::vector<std::pair<std::string, std::string>> list;
  std::string text = changes;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq);
    const auto value = apps::canonicalValue(name, line.substr(eq + 1));
    if (!value) {
      result = "\"" + line.substr(eq + 1) + "\" is no value for " + name;
      return 1;
    }
    list.emplace_back(name, *value);
  }
  try {
    written = apps::withValues(std::string(bytes, static_cast<std::size_t>(size)), list);
  } catch (const apps::SetupError& error) {
    result = error.what();
    return 1;
  }
  return 0;
}
EMSCRIPTEN_KEEPALIVE const char* web_setup_written() { return written.data(); }
EMSCRIPTEN_KEEPALIVE int web_setup_written_size() { return static_cast<int>(written.size()); }
EMSCRIPTEN_KEEPALIVE const char* web_setup_result() { return result.c_str(); }
}
