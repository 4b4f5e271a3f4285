// Paths beyond the classic 259 characters on the real stub under Wine, run quietly ("-q") by
// a stub without any resource of the later features: a deep tree of over 600 characters
// lands with every name whole, and so do files below a destination that long; a file name
// longer than one component may be is shortened to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

namespace {

namespace fs = std::filesystem;

// Names and bytes of the files under `root`.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& [name, state] : e2e::readTree(root))
        if (name.back() != '/') files[name] = state.bytes;
    return files;
}

// The general purpose flag that marks a name as UTF-8.
constexpr std::uint16_t UTF8_NAME = 0x0800;

// Ten folders of 60 characters and a file: an entry name of 640 characters, as a Java
// package tree or nested node_modules reach.
std::string deepName(const std::string& file) {
    std::string name;
    for (char letter = 'a'; letter < 'a' + 10; ++letter) name += std::string(59, letter) + u8"語/";
    return name + file;
}

TEST(QuietLongPaths, ADeepTreeOfOver600CharactersLandsWithItsNames) {
    testsupport::TempDir temp;
    const std::string name = deepName("Main.java");
    ASSERT_GT(name.size(), 600u);
    const fs::path out = temp.native() / "out";
    const fs::path executable = temp.native() / "deep.exe";
    e2e::makeMarkedExecutable(executable,
                              testzip::build({testzip::Entry(name, "class Main {}", 0, UTF8_NAME),
                                              testzip::Entry("top.txt", "top")}),
                              {e2e::destinationResource(4, out.string()), std::nullopt});
    ASSERT_EQ(e2e::runProgram(executable, "-q", temp.native()), 0);
    EXPECT_EQ(filesUnder(out),
              (std::map<std::string, std::string>{{name, "class Main {}"}, {"top.txt", "top"}}));
}

// A hand-made archive's file name of 300 characters: the system takes 255 in one component,
// so it lands shortened to that, its extension kept, and a second name that is shortened to
// the same takes the numbered variant, of 255 characters too. Exit code 0, every byte in its
// place.
TEST(QuietLongPaths, AFileNameOf300CharactersLandsShortenedTo255) {
    testsupport::TempDir temp;
    const std::string first = "docs/" + std::string(296, 'n') + ".txt";
    const std::string second = "docs/" + std::string(300, 'n') + ".txt";
    const fs::path out = temp.native() / "out";
    const fs::path executable = temp.native() / "names.exe";
    e2e::makeMarkedExecutable(
        executable,
        testzip::build({testzip::Entry(first, "first"), testzip::Entry(second, "second")}),
        {e2e::destinationResource(4, out.string()), std::nullopt});
    ASSERT_EQ(e2e::runProgram(executable, "-q", temp.native()), 0);
    EXPECT_EQ(filesUnder(out), (std::map<std::string, std::string>{
                                   {"docs/" + std::string(251, 'n') + ".txt", "first"},
                                   {"docs/" + std::string(249, 'n') + "_1.txt", "second"}}));
}

// The DESTINATION resource of the classic stub, 300 characters long: the whole of it is the
// destination (cut to the classic limit of 259, it would be a folder nobody asked for).
TEST(QuietLongPaths, ADestinationOf300CharactersTakesTheFiles) {
    testsupport::TempDir temp;
    std::string relative;
    while (temp.path().size() + 1 + relative.size() < 300) relative += std::string(49, 'x') + "\\";
    const fs::path destination = temp.native() / relative.substr(0, relative.size() - 1);
    ASSERT_GT(destination.string().size(), 299u);
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(executable,
                              testzip::build({testzip::Entry("docs/readme.txt", "read me")}),
                              {e2e::destinationResource(4, destination.string()), std::nullopt});
    ASSERT_EQ(e2e::runProgram(executable, "-q", temp.native()), 0);
    EXPECT_EQ(filesUnder(destination),
              (std::map<std::string, std::string>{{"docs/readme.txt", "read me"}}));
}

}  // namespace
