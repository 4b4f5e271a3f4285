// The stub's switches on both builds: the command line split by the Windows rules (quotes,
// backslashes before quotes, doubled quotes), arguments quoted so that the split gives them
// back, and which tails mean which switches, or the classic reading.
#include "app/command_switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// An empty `words` expects no word at all, while {""} expects one empty word. Blanks alone reach
// the end of the tail before a word begins, but a pair of quotes begins one and adds nothing to
// it.
struct SplitCase {
    const char* tail;
    Words words;
};

// The rules of CommandLineToArgvW, case by case, as its documentation states them.
const SplitCase SPLIT_CASES[] = {
    {"", {}},
    {"   \t ", {}},
    {"a b\tc", {"a", "b", "c"}},
    {"  a   b  ", {"a", "b"}},
    {"\"a b\" c", {"a b", "c"}},
    {"a\"b c\"d", {"ab cd"}},
    {"\"\"", {""}},
    {"\"\" x", {"", "x"}},
    {"\"unclosed quote", {"unclosed quote"}},
    {"C:\\Program Files\\", {"C:\\Program", "Files\\"}},
    {"\"C:\\Program Files\\\\\"", {"C:\\Program Files\\"}},
    {"a\\\\b", {"a\\\\b"}},
    {"a\\\"b", {"a\"b"}},
    {"a\\\\\"b c\"", {"a\\b c"}},
    {"a\\\\\\\"b", {"a\\\"b"}},
    {"\"a\"\"b\"", {"a\"b"}},
    {"\"a \"\" b\" c", {"a \" b", "c"}},
    {"\\\\server\\share", {"\\\\server\\share"}},
};

TEST(CommandSplit, FollowsTheWindowsRules) {
    // The brackets in the failure text make leading and trailing blanks of a tail visible.
    for (const SplitCase& c : SPLIT_CASES)
        EXPECT_EQ(app::splitCommandLine(c.tail), c.words) << "[" << c.tail << "]";
}

struct QuoteCase {
    std::string argument;
    std::string quoted;
};

const QuoteCase QUOTE_CASES[] = {
    {"plain", "plain"},
    {"C:\\dir\\file", "C:\\dir\\file"},
    {"", "\"\""},
    {"two words", "\"two words\""},
    {"tab\there", "\"tab\there\""},
    {"say \"hi\"", "\"say \\\"hi\\\"\""},
    {"a\"b", "\"a\\\"b\""},
    {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
    {"back\\\"quote", "\"back\\\\\\\"quote\""},
    {"trailing\\\\ two", "\"trailing\\\\ two\""},
    {"end with two\\\\", "\"end with two\\\\\\\\\""},
};

TEST(QuoteArgument, QuotesOnlyWhatNeedsItAndSplitsBackWhole) {
    for (const QuoteCase& c : QUOTE_CASES) {
        EXPECT_EQ(app::quoteArgument(c.argument), c.quoted) << "[" << c.argument << "]";
        // Exactly one word must come back, so the empty argument has to survive as an empty word
        // rather than vanish.
        EXPECT_EQ(app::splitCommandLine(app::quoteArgument(c.argument)), Words{c.argument})
            << "[" << c.argument << "]";
    }
    // Several arguments in one line come back as they were.
    std::string line;
    Words all;
    for (const QuoteCase& c : QUOTE_CASES) {
        // `line` is empty only before the first argument, because even an empty argument is
        // written as two quotes; later ones therefore always get their separating blank.
        line += (line.empty() ? "" : " ") + app::quoteArgument(c.argument);
        all.push_back(c.argument);
    }
    EXPECT_EQ(app::splitCommandLine(line), all);
}

struct SwitchCase {
    const char* tail;
    // What is set: q quiet, s silent, h help, y yes, l list, t test, x no run, u usage.
    const char* set;
    std::optional<std::string> destination;
    Words arguments;
    std::string mistake;
    std::optional<std::string> password = std::nullopt;
};

const std::string UNKNOWN = app::UNKNOWN_SWITCH;

const SwitchCase SWITCH_CASES[] = {
    {"", "", std::nullopt, {}, ""},
    {"-q", "q", std::nullopt, {}, ""},
    {"-q ", "q", std::nullopt, {}, ""},
    // Silent as WinRAR's and NSIS's installers spell it, in either case.
    {"-s", "qs", std::nullopt, {}, ""},
    {"/S", "qs", std::nullopt, {}, ""},
    {"/s", "qs", std::nullopt, {}, ""},
    {"/?", "h", std::nullopt, {}, ""},
    {"-?", "h", std::nullopt, {}, ""},
    // 7-Zip's: yes to everything, without windows.
    {"-y", "qy", std::nullopt, {}, ""},
    {"-l", "l", std::nullopt, {}, ""},
    {"-t -s", "tqs", std::nullopt, {}, ""},
    {"-x -s", "xqs", std::nullopt, {}, ""},
    {"-d C:\\out", "", "C:\\out", {}, ""},
    {"-dC:\\out", "", "C:\\out", {}, ""},
    {"-oC:\\out -y", "qy", "C:\\out", {}, ""},
    {"-o \"C:\\my out\"", "", "C:\\my out", {}, ""},
    {"-q -d \"C:\\my folder\"", "q", "C:\\my folder", {}, ""},
    {"\"-dC:\\my folder\"", "", "C:\\my folder", {}, ""},
    {"-d \"C:\\my folder\\\\\" -s", "qs", "C:\\my folder\\", {}, ""},
    // NSIS: last, unquoted, the rest of the line with its blanks (but the trailing ones).
    {"/S /D=C:\\Program Files\\My App  ", "qs", "C:\\Program Files\\My App", {}, ""},
    {"/D=C:\\out", "", "C:\\out", {}, ""},
    {"/S /D=", "qs", std::nullopt, {}, "/D= needs a folder"},
    // Inside quotes or after "--" it is no switch of the archive's.
    {"-- /D=C:\\x", "", std::nullopt, {"/D=C:\\x"}, ""},
    {"-s \"x /D=C:\\x\"", "qsu", std::nullopt, {}, UNKNOWN + "\"x /D=C:\\x\"", std::nullopt},
    {"-p secret -s", "qs", std::nullopt, {}, "", "secret"},
    {"-p\"two words\"", "", std::nullopt, {}, "", "two words"},
    {"-s -p", "qs", std::nullopt, {}, "-p needs a password"},
    {"-s -d", "qs", std::nullopt, {}, "-d needs a folder"},
    {"-d \"\"", "", std::nullopt, {}, "-d needs a folder"},
    {"-o", "", std::nullopt, {}, "-o needs a folder"},
    {"-q -- /S \"a b\" x\\\"y", "q", std::nullopt, {"/S", "a b", "x\"y"}, ""},
    {"-- -q", "", std::nullopt, {"-q"}, ""},
    {"--", "", std::nullopt, {}, ""},
    // Any other word is a mistake that shows the usage, and the rest is still read.
    {"-Q", "u", std::nullopt, {}, UNKNOWN + "-Q"},
    {"-S", "u", std::nullopt, {}, UNKNOWN + "-S"},
    {"/q", "u", std::nullopt, {}, UNKNOWN + "/q"},
    {"-qs", "u", std::nullopt, {}, UNKNOWN + "-qs"},
    {"-x -s -z", "xqsu", std::nullopt, {}, UNKNOWN + "-z"},
    {"-s extra -d C:\\out", "qsu", "C:\\out", {}, UNKNOWN + "extra"},
    {"\"\" -s", "qsu", std::nullopt, {}, UNKNOWN + "\"\""},
    // The first mistake is the one told.
    {"-d \"\" -z", "", std::nullopt, {}, "-d needs a folder"},
};

bool has(const char* set, char flag) {
    return std::string(set).find(flag) != std::string::npos;
}

TEST(Switches, EachSwitchAndEveryOtherWordAMistake) {
    for (const SwitchCase& c : SWITCH_CASES) {
        const app::Switches read = app::readSwitches(c.tail, true);
        EXPECT_EQ(read.quiet, has(c.set, 'q')) << "[" << c.tail << "]";
        EXPECT_EQ(read.silent, has(c.set, 's')) << "[" << c.tail << "]";
        EXPECT_EQ(read.help, has(c.set, 'h')) << "[" << c.tail << "]";
        EXPECT_EQ(read.yes, has(c.set, 'y')) << "[" << c.tail << "]";
        EXPECT_EQ(read.list, has(c.set, 'l')) << "[" << c.tail << "]";
        EXPECT_EQ(read.test, has(c.set, 't')) << "[" << c.tail << "]";
        EXPECT_EQ(read.noRun, has(c.set, 'x')) << "[" << c.tail << "]";
        EXPECT_EQ(read.usage, has(c.set, 'u')) << "[" << c.tail << "]";
        EXPECT_EQ(read.destination, c.destination) << "[" << c.tail << "]";
        EXPECT_EQ(read.password, c.password) << "[" << c.tail << "]";
        EXPECT_EQ(read.arguments, c.arguments) << "[" << c.tail << "]";
        EXPECT_EQ(read.mistake, c.mistake) << "[" << c.tail << "]";
    }
}

// A stub whose installer job does not turn the switches on reads only "-q", blanks around it
// allowed.
TEST(Switches, OffTheyAreAllClassic) {
    for (const SwitchCase& c : SWITCH_CASES) {
        const app::Switches read = app::readSwitches(c.tail, false);
        // Quiet only for "-q" with nothing but blanks around it.
        const std::string tail = c.tail;
        const std::size_t first = tail.find_first_not_of(" \t");
        const bool quiet = first != std::string::npos &&
                           tail.substr(first, tail.find_last_not_of(" \t") + 1 - first) == "-q";
        EXPECT_EQ(read.quiet, quiet) << "[" << c.tail << "]";
        EXPECT_FALSE(read.silent || read.help || read.yes || read.list || read.test || read.noRun ||
                     read.usage || read.destination || read.password || !read.arguments.empty() ||
                     !read.mistake.empty())
            << "[" << c.tail << "]";
    }
    EXPECT_FALSE(app::readSwitches(nullptr, true).quiet);
}

// "-p PASSWORD" with the other switches; off, it is no switch at all.
TEST(Switches, PasswordSwitch) {
    const struct {
        const char* tail;
        std::optional<std::string> password;
        bool quiet;
        std::string mistake;
    } cases[] = {
        {"-p SECRET", "SECRET", false, ""},
        {"-q -p \"two words\" -d C:\\out", "two words", true, ""},
        {"-s -p", std::nullopt, true, "-p needs a password"},
        {"-p \"\"", std::nullopt, false, "-p needs a password"},
        // The word after -p is the password, whatever it looks like.
        {"-p -q", "-q", false, ""},
    };
    for (const auto& c : cases) {
        const app::Switches read = app::readSwitches(c.tail, true);
        EXPECT_EQ(read.password, c.password) << "[" << c.tail << "]";
        EXPECT_EQ(read.quiet, c.quiet) << "[" << c.tail << "]";
        EXPECT_EQ(read.mistake, c.mistake) << "[" << c.tail << "]";
        EXPECT_FALSE(app::readSwitches(c.tail, false).password) << "[" << c.tail << "]";
    }
}

}  // namespace
