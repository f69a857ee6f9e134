#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

class ZelEffect;

namespace cli {

// Settings files: a JSON object of --set names and values, for instance
//   {"cutoff": 800, "q": 4, "order": 6, "cutoff-range": [80, 8000], "mute": false}
// Any subset of the names may appear; --set on the command line wins over the file.

// The file's settings as --set texts. Throws InputError when it cannot be read or parsed,
// UsageError for an unknown name or a value of the wrong kind.
std::vector<std::string> ReadPreset(const std::string& path);

// Every setting the instance holds, as such an object.
nlohmann::json StoredSettingsJson(ZelEffect* effect);

// Writes StoredSettingsJson to path (replacing it only once written); throws OutputError.
void SavePreset(const std::string& path, ZelEffect* effect);

}  // namespace cli
