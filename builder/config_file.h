#pragma once
// The text form of mksfx's config files (--config FILE, --print-config): UTF-8 lines of
// "key = value", with comment lines starting with # or ; and blank lines. Blanks around the key
// and the value are dropped; a value that starts and ends with a double quote loses that pair
// (so blanks at its ends can be kept). What the keys mean is the command line's business.

#include <string>
#include <vector>

namespace builder {

struct ConfigEntry {
    std::string key;  // in lower case
    std::string value;
    unsigned line;  // from 1
};

// The entries of a config file's text, in order. Throws ConfigError naming `file` and the line
// for a line that is no "key = value" or is not UTF-8.
std::vector<ConfigEntry> parseConfigText(const std::string& text, const std::string& file);
// The same, read from the file at `path`; a file that cannot be read is a ConfigError too.
std::vector<ConfigEntry> readConfigFile(const std::string& path);

// "key = value\n", quoted when the value would not read back as it is. Throws UsageError for a
// value with a line break, which no config line can hold.
std::string configLine(const std::string& key, const std::string& value);

// Where a config file's entry stands, for messages: "FILE line N".
std::string configPlace(const std::string& file, unsigned line);

}  // namespace builder
