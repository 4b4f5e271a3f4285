// Reading and writing config file lines. Comments are whole lines only: a # or ; inside a
// value (a command's argument, a title) belongs to the value.
#include "builder/config_file.h"

#include <cctype>

#include "builder/builder_exception.h"
#include "builder/input_file.h"
#include "builder/wide_text.h"

namespace builder {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool quotedWhole(const std::string& value) {
    return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

}  // namespace

std::string configPlace(const std::string& file, unsigned line) {
    return file + " line " + std::to_string(line);
}

std::vector<ConfigEntry> parseConfigText(const std::string& text, const std::string& file) {
    static const std::string BYTE_ORDER_MARK = "\xEF\xBB\xBF";
    std::vector<ConfigEntry> entries;
    size_t start =
        text.compare(0, BYTE_ORDER_MARK.size(), BYTE_ORDER_MARK) == 0 ? BYTE_ORDER_MARK.size() : 0;
    for (unsigned number = 1; start <= text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        const std::string place = configPlace(file, number);
        if (!isUtf8(line)) throw ConfigError(place + ": not UTF-8 text (save the file as UTF-8)");
        const size_t equals = line.find('=');
        std::string key = trimmed(line.substr(0, equals));
        if (equals == std::string::npos || key.empty())
            throw ConfigError(place +
                              ": expected \"key = value\" (a comment line starts with # "
                              "or ;), not \"" +
                              line + "\"");
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = trimmed(line.substr(equals + 1));
        if (quotedWhole(value)) value = value.substr(1, value.size() - 2);
        entries.push_back({key, value, number});
    }
    return entries;
}

std::vector<ConfigEntry> readConfigFile(const std::string& path) {
    std::string text;
    try {
        text = readWholeFile(path, "config file");
    } catch (const BuildError& failure) {
        throw ConfigError(std::string(failure.what()) + " (check the path given to --config)");
    }
    return parseConfigText(text, path);
}

std::string configLine(const std::string& key, const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos)
        throw UsageError("--print-config cannot write " + key +
                         ": its value holds a line break, which a config line cannot");
    const bool quote =
        value.empty() || isBlank(value.front()) || isBlank(value.back()) || quotedWhole(value);
    return key + " = " + (quote ? "\"" + value + "\"" : value) + "\n";
}

}  // namespace builder
