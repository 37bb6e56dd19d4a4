// The set-up program's own reading of options.dat: whatever the file
// holds, its fields are split without a crash, each one's text inside the
// file; a change by name either is refused with a SetupError or gives a
// file whose field reads back as the value given.
#include <cstdint>
#include <string>
#include <vector>

#include "apps/options_setup.h"
#include "formats/options_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the change; the rest is the file.
  const std::uint8_t pick = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  for (const formats::PlacedOptionsField& placed : formats::splitOptionsFields(bytes, 12)) {
    const formats::OptionsField& field = placed.field;
    if (field.first > field.start || field.start > field.end || field.end > bytes.size()) __builtin_trap();
  }
  static const char* const names[] = {"stars", "music", "ship", "difficulty", "driver"};
  static const char* const words[] = {"on", "off", "3", "alus7.dat", "easy", "hullu", "FM", "1", "", "x"};
  const std::string name = names[pick % 5];
  const std::optional<std::string> value = apps::canonicalValue(name, words[(pick / 5) % 10]);
  if (!value) return 0;
  std::string changed;
  try {
    changed = apps::withValues(bytes, {{name, *value}});
  } catch (const apps::SetupError&) {
    return 0;
  }
  const std::vector<formats::PlacedOptionsField> after = formats::splitOptionsFields(changed, 12);
  const std::size_t at = 2 * static_cast<std::size_t>(pick % 5) + 1;
  if (at >= after.size() || after[at].field.text != *value) __builtin_trap();
  return 0;
}
