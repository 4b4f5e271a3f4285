// The stub's switches on both builds: the command line split by the Windows rules (quotes,
// backslashes before quotes, doubled quotes), arguments quoted so that the split gives them
// back, and which tails mean which switches, or the classic reading.
#include "app/command_switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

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
        EXPECT_EQ(app::splitCommandLine(app::quoteArgument(c.argument)), Words{c.argument})
            << "[" << c.argument << "]";
    }
    // Several arguments in one line come back as they were.
    std::string line;
    Words all;
    for (const QuoteCase& c : QUOTE_CASES) {
        line += (line.empty() ? "" : " ") + app::quoteArgument(c.argument);
        all.push_back(c.argument);
    }
    EXPECT_EQ(app::splitCommandLine(line), all);
}

struct SwitchCase {
    const char* tail;
    bool quiet;
    bool silent;
    bool help;
    std::optional<std::string> destination;
    Words arguments;
    std::string mistake;
};

const SwitchCase SWITCH_CASES[] = {
    {"", false, false, false, std::nullopt, {}, ""},
    {"-q", true, false, false, std::nullopt, {}, ""},
    {"-q ", true, false, false, std::nullopt, {}, ""},
    {"-s", true, true, false, std::nullopt, {}, ""},
    {"/S", true, true, false, std::nullopt, {}, ""},
    {"/?", false, false, true, std::nullopt, {}, ""},
    {"-?", false, false, true, std::nullopt, {}, ""},
    {"-d C:\\out", false, false, false, "C:\\out", {}, ""},
    {"-q -d \"C:\\my folder\"", true, false, false, "C:\\my folder", {}, ""},
    {"-d \"C:\\my folder\\\\\" -s", true, true, false, "C:\\my folder\\", {}, ""},
    {"-s -d", true, true, false, std::nullopt, {}, "-d needs a folder"},
    {"-d \"\"", false, false, false, std::nullopt, {}, "-d needs a folder"},
    {"-q -- /S \"a b\" x\\\"y", true, false, false, std::nullopt, {"/S", "a b", "x\"y"}, ""},
    {"-- -q", false, false, false, std::nullopt, {"-q"}, ""},
    {"--", false, false, false, std::nullopt, {}, ""},
    // Anything else is read as a classic stub reads it: interactive, nothing else.
    {"-Q", false, false, false, std::nullopt, {}, ""},
    {"/s", false, false, false, std::nullopt, {}, ""},
    {"-S", false, false, false, std::nullopt, {}, ""},
    {"/q", false, false, false, std::nullopt, {}, ""},
    {"-q -x", false, false, false, std::nullopt, {}, ""},
    {"-s extra -d C:\\out", false, false, false, std::nullopt, {}, ""},
    {"-qs", false, false, false, std::nullopt, {}, ""},
    {"/D=C:\\out", false, false, false, std::nullopt, {}, ""},
};

TEST(Switches, EachSwitchAndTheClassicReadingOfEverythingElse) {
    for (const SwitchCase& c : SWITCH_CASES) {
        const app::Switches read = app::readSwitches(c.tail, true);
        EXPECT_EQ(read.quiet, c.quiet) << "[" << c.tail << "]";
        EXPECT_EQ(read.silent, c.silent) << "[" << c.tail << "]";
        EXPECT_EQ(read.help, c.help) << "[" << c.tail << "]";
        EXPECT_EQ(read.destination, c.destination) << "[" << c.tail << "]";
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
        EXPECT_FALSE(read.silent || read.help || read.destination || !read.arguments.empty() ||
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
