// mksfx --config and --print-config: what a config file's lines set, the errors that name the
// file, line and key, the command line overriding the file, the printed configuration reading
// back to the same options, and a build from a config file by the mksfx program itself.
#include "builder/config_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "builder/command_line.h"
#include "builder/pe_image.h"
#include "builder/resource_table.h"
#include "platform/resource_layout.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_tools.h"

namespace builder {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

class ConfigFile : public ::testing::Test {
protected:
    // The config file lives in a folder of its own, so that paths relative to it show.
    std::string write(const std::string& text, const std::string& name = "setup.ini") {
        fs::create_directories(dir.native() / "ci");
        const fs::path file = dir.native() / "ci" / name;
        writeFile(file, text);
        return file.string();
    }
    std::string beside(const std::string& name) const {
        return (dir.native() / "ci").string() + "/" + name;
    }
    CommandLine parseWith(const std::string& text, std::vector<std::string> more = {"o", "i"}) {
        std::vector<std::string> arguments = {"--config", write(text)};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return parseCommandLine(arguments);
    }

    TempDir dir;
};

TEST_F(ConfigFile, EachLineSetsTheOptionOfItsKey) {
    const struct {
        const char* name;
        std::string text;
        std::function<void(const BuildOptions&)> check;
    } cases[] = {
        {"values and a flag", "title = My App\nrun = setup.exe /S\nwait = true\nlevel = 9\n",
         [](const BuildOptions& o) {
             EXPECT_EQ(o.title, "My App");
             EXPECT_EQ(o.run, "setup.exe /S");
             EXPECT_TRUE(o.wait);
             EXPECT_EQ(o.level, 9);
             EXPECT_FALSE(o.admin || o.switches || o.noConfirm);
         }},
        {"comments, blanks, CRLF, a byte order mark, quotes, keys in any case",
         "\xEF\xBB\xBF# a comment\r\n; another = not a key\r\n\r\n  \tTitle  =  \"  My App  \"  "
         "\r\n prompt=Install?\r\n",
         [](const BuildOptions& o) {
             EXPECT_EQ(o.title, "  My App  ");
             EXPECT_EQ(o.prompt, "Install?");
         }},
        {"# and ; inside a value are the value's", "title = Tools #1; beta\n",
         [](const BuildOptions& o) { EXPECT_EQ(o.title, "Tools #1; beta"); }},
        {"flag words",
         "admin = no\nno-confirm = 0\nswitches = YES\nno-progress = 1\n"
         "run-system = false\nrun = msiexec /i x.msi\n",
         [](const BuildOptions& o) {
             EXPECT_FALSE(o.admin || o.noConfirm || o.runSystem);
             EXPECT_TRUE(o.switches && o.noProgress);
         }},
        {"a flag's implications", "temp-folder = true\n",
         [](const BuildOptions& o) { EXPECT_TRUE(o.temporaryFolder && o.wait); }},
        {"quotes that belong to the command stay",
         "run = \"my setup.exe\" /S\nprompt = \"\"quoted\"\"\n",
         [](const BuildOptions& o) {
             EXPECT_EQ(o.run, "\"my setup.exe\" /S");
             EXPECT_EQ(o.prompt, "\"quoted\"");
         }},
        {"a destination is the target machine's, not a file here",
         "destination = %ProgramFiles%\\Tools\n",
         [](const BuildOptions& o) {
             ASSERT_TRUE(o.destination);
             EXPECT_EQ(o.destination->type, DestinationType::Path);
             EXPECT_EQ(o.destination->path, "%ProgramFiles%\\Tools");
         }},
        {"versions and modes",
         "product-version = 2.5\noverwrite = older\nthreads = 4\nmethod = store\n",
         [](const BuildOptions& o) {
             ASSERT_TRUE(o.version.productVersion);
             EXPECT_EQ(o.version.productVersion->parts[1], 5);
             EXPECT_EQ(o.overwrite, static_cast<unsigned char>(resources::OverwriteMode::Older));
             EXPECT_EQ(o.threads, 4u);
             EXPECT_EQ(o.compression, Compression::Store);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(parseWith(c.text).options);
    }
}

TEST_F(ConfigFile, RelativePathsAreRelativeToTheFilesFolder) {
    const BuildOptions options =
        parseWith(
            "icon = app.ico\nstub = /opt/stubs/zipsfx.exe\npassword-file = secrets\\pw.txt\n"
            "output = dist/setup.exe\ninput = ../payload\n",
            {})
            .options;
    EXPECT_EQ(options.icon, beside("app.ico"));
    EXPECT_EQ(options.stub, "/opt/stubs/zipsfx.exe");
    EXPECT_EQ(options.passwordFile, beside("secrets\\pw.txt"));
    EXPECT_EQ(options.output, beside("dist/setup.exe"));
    EXPECT_EQ(options.input, beside("../payload"));
    // Windows' absolute forms stay as written.
    EXPECT_EQ(parseWith("icon = C:\\art\\app.ico\nstub = \\\\server\\s.exe\n").options.icon,
              "C:\\art\\app.ico");
    EXPECT_EQ(parseWith("stub = \\\\server\\s.exe\n").options.stub, "\\\\server\\s.exe");
    // A config file named without a folder: the paths are as written.
    const fs::path here = fs::current_path();
    fs::current_path(dir.native());
    writeFile(dir.native() / "here.ini", "icon = app.ico\n");
    const BuildOptions local = parseCommandLine({"--config", "here.ini", "o", "i"}).options;
    fs::current_path(here);
    EXPECT_EQ(local.icon, "app.ico");
}

TEST_F(ConfigFile, ErrorsNameTheFileTheLineAndTheKey) {
    const struct {
        std::string text;
        std::string message;  // after "FILE line "
    } cases[] = {
        {"title = A\n\nlevl = 3\n",
         "3: unknown key \"levl\": the keys are mksfx's long options without their dashes "
         "(mksfx --help lists them), and output and input"},
        {"--title = A\n",
         "1: unknown key \"--title\": the keys are mksfx's long options without their dashes "
         "(mksfx --help lists them), and output and input"},
        {"# fine\nwait = maybe\n",
         "2: wait is a flag: its value is true or false (or yes/no, 1/0), not \"maybe\""},
        {"admin =\n", "1: admin is a flag: its value is true or false (or yes/no, 1/0), not \"\""},
        {"level = 12\n",
         "1: level: --level 12: deflate takes 1 to 9 (levels: deflate 1 to 9, lzma 1 to "
         "9, bzip2 1 to 9, xz 0 to 9, zstd 1 to 19)"},
        {"overwrite = newer\n", "1: overwrite: --overwrite takes never, always, older or ask"},
        {"title =\n", "1: title: --title needs a text"},
        {"title = \"\"\n", "1: title: --title needs a text"},
        {"destination = C:\\what?\n",
         "1: destination: --destination path contains \"?\", which Windows does not allow in a "
         "path (a colon only after the drive letter)"},
        {"just words\n",
         "1: expected \"key = value\" (a comment line starts with # or ;), not \"just words\""},
        {"\n = value\n",
         "2: expected \"key = value\" (a comment line starts with # or ;), not \"= value\""},
        {"title = \xff\xfe\n", "1: not UTF-8 text (save the file as UTF-8)"},
        {"title = A\nrun = x.exe\nTitle = B\n",
         "3: title is set again (first on line 1); keep one of the two"},
        {"help = true\n", "1: help is no setting of the build: give --help on the command line"},
        {"config = other.ini\n",
         "1: config is no setting of the build: give --config on the command line"},
        {"print-config = true\n",
         "1: print-config is no setting of the build: give --print-config on the command line"},
        {"output =\n", "1: output needs a path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string file = write(c.text);
        EXPECT_EQ(testsupport::failureOf([&] {
                      parseCommandLine({"--config", file, "o", "i"});
                  }),
                  testsupport::failure<ConfigError>(file + " line " + c.message));
    }
}

TEST_F(ConfigFile, AFileThatCannotBeReadOrThatLacksTheOperands) {
    const std::string missing = beside("missing.ini");
    const testsupport::Failure unread = testsupport::failureOf([&] {
        parseCommandLine({"--config", missing, "o", "i"});
    });
    EXPECT_EQ(unread.type, "builder::ConfigError");
    EXPECT_EQ(unread.message.rfind(missing + ": cannot read the config file: ", 0), 0u)
        << unread.message;
    EXPECT_NE(unread.message.find(" (check the path given to --config)"), std::string::npos);

    const std::string file = write("title = A\noutput = x.exe\n");
    EXPECT_EQ(
        testsupport::failureOf([&] {
            parseCommandLine({"--config", file});
        }),
        testsupport::failure<UsageError>(
            "expected OUTPUT.exe and INPUT on the command line, or output and input in " + file));
    EXPECT_EQ(testsupport::failureOf([&] {
                  parseCommandLine({"--config", file, "only.exe"});
              }),
              testsupport::failure<UsageError>("expected OUTPUT.exe and INPUT (see --help)"));
    EXPECT_EQ(testsupport::failureOf([&] {
                  parseCommandLine({"--config", file, "--config", file, "o", "i"});
              }),
              testsupport::failure<UsageError>("--config given twice: one config file per build"));
}

TEST_F(ConfigFile, TheCommandLineOverridesTheFile) {
    const std::string file = write(
        "title = From the file\nlevel = 3\nwait = false\nrun = a.exe\noutput = file.exe\n"
        "input = payload\nadmin = true\n");
    // Before or after --config: the command line's options win, whatever their place.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--title", "From the line", "--config", file, "--wait",
                                   "line.exe", "in"},
          std::vector<std::string>{"--config", file, "--wait", "--title=From the line", "line.exe",
                                   "in"}}) {
        const BuildOptions options = parseCommandLine(arguments).options;
        EXPECT_EQ(options.title, "From the line");
        EXPECT_TRUE(options.wait);  // a flag on the command line wins over the file's false
        EXPECT_EQ(options.level, 3);
        EXPECT_EQ(options.run, "a.exe");
        EXPECT_TRUE(options.admin);
        EXPECT_EQ(options.output, "line.exe");
        EXPECT_EQ(options.input, "in");
    }
    // An option the file sets wrongly is not read when the command line replaces it.
    const std::string wrong = write("level = 12\n", "wrong.ini");
    EXPECT_EQ(parseCommandLine({"--config", wrong, "--level", "2", "o", "i"}).options.level, 2);
}

TEST_F(ConfigFile, PrintedConfigurationReadsBackToTheSameOptions) {
    const std::string file = write(
        "title = \"  Padded title  \"\nprompt = \"\"Quoted\"\"\nrun = \"my setup.exe\" /S\n"
        "icon = app.ico\nno-confirm = false\nswitches = yes\noverwrite = always\n"
        "product-version = 1.2\ncompany = Example #1; Ltd\noutput = out.exe\n");
    const CommandLine first =
        parseCommandLine({"--config", file, "--print-config", "--level", "9", "--wait",
                          "--destination", "%APPDATA%\\Tools", "--threads", "3", "--method=store"});
    ASSERT_EQ(first.request, Request::PrintConfig);
    // output and input can come from either; a print without input leaves it out.
    EXPECT_EQ(first.configuration.find("\ninput"), std::string::npos) << first.configuration;
    EXPECT_NE(first.configuration.find("title = \"  Padded title  \"\n"), std::string::npos)
        << first.configuration;
    EXPECT_NE(first.configuration.find("icon = " + beside("app.ico") + "\n"), std::string::npos)
        << first.configuration;
    EXPECT_EQ(first.configuration.find("no-confirm"), std::string::npos) << first.configuration;

    fs::create_directories(dir.native() / "elsewhere");
    const fs::path printed = dir.native() / "elsewhere" / "printed.ini";
    writeFile(printed, first.configuration);
    const CommandLine again =
        parseCommandLine({"--config", printed.string(), "--print-config", "o.exe", "in"});
    const BuildOptions& o = again.options;
    EXPECT_EQ(o.title, "  Padded title  ");
    EXPECT_EQ(o.prompt, "\"Quoted\"");
    EXPECT_EQ(o.run, "\"my setup.exe\" /S");
    EXPECT_EQ(o.icon, beside("app.ico"));
    EXPECT_EQ(o.version.company, "Example #1; Ltd");
    EXPECT_EQ(o.level, 9);
    EXPECT_EQ(o.compression, Compression::Store);
    EXPECT_EQ(o.threads, 3u);
    EXPECT_TRUE(o.wait && o.switches && !o.noConfirm);
    ASSERT_TRUE(o.destination);
    EXPECT_EQ(o.destination->path, "%APPDATA%\\Tools");
    EXPECT_EQ(o.output, "o.exe");
    // Printed again, the same text but for the operands given this time.
    std::string expected = first.configuration;
    const std::string output = "output = " + beside("out.exe") + "\n";
    ASSERT_NE(expected.find(output), std::string::npos) << expected;
    expected.replace(expected.find(output), output.size(), "output = o.exe\ninput = in\n");
    EXPECT_EQ(again.configuration, expected);
}

TEST_F(ConfigFile, ValuesThatALineCannotHoldAreRefusedInPrint) {
    EXPECT_EQ(testsupport::failureOf([] {
                  parseCommandLine({"--print-config", "--prompt", "Two\nlines"});
              }),
              testsupport::failure<UsageError>(
                  "--print-config cannot write prompt: its value holds a line break, which a "
                  "config line cannot"));
    EXPECT_EQ(configLine("title", ""), "title = \"\"\n");
    EXPECT_EQ(configLine("title", "\""), "title = \"\n");
    for (const std::string value : {"plain", " lead", "trail\t", "\"both\"", "\"", "a = b"}) {
        SCOPED_TRACE(value);
        const std::vector<ConfigEntry> entries =
            parseConfigText(configLine("title", value), "x.ini");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].value, value);
    }
}

// The mksfx program itself, started from another folder than the config file's.
TEST_F(ConfigFile, MksfxBuildsFromAConfigFileAndPrintsWithoutBuilding) {
    fs::create_directories(dir.native() / "payload");
    writeFile(dir.native() / "payload" / "setup.exe", "MZ");
    writeFile(dir.native() / "payload" / "readme.txt", "read me\n");
    const std::string file = write(std::string("# the release build\n"
                                               "output = setup-built.exe\n"
                                               "input = ../payload\n"
                                               "stub = ") +
                                   ZIPSFX_PE_FIXTURE +
                                   "\nrun = setup.exe /S\n"
                                   "no-confirm = true\n");
    const std::string mksfx = ziptools::shellQuoted(ZIPSFX_MKSFX);
    const std::string cd = "cd " + ziptools::shellQuoted(dir.native()) + " && ";

    const ziptools::CommandResult printed =
        ziptools::run(cd + mksfx + " --config ci/setup.ini --print-config --title Printed");
    ASSERT_EQ(printed.exitCode, 0) << printed.output;
    EXPECT_NE(printed.output.find("output = ci/setup-built.exe\n"), std::string::npos)
        << printed.output;
    EXPECT_NE(printed.output.find("title = Printed\n"), std::string::npos) << printed.output;
    EXPECT_FALSE(fs::exists(dir.native() / "ci" / "setup-built.exe"));

    const ziptools::CommandResult built = ziptools::run(cd + mksfx + " --config ci/setup.ini");
    ASSERT_EQ(built.exitCode, 0) << built.output;
    const ResourceTable table =
        PeImage(readFile(dir.native() / "ci" / "setup-built.exe")).resources();
    ASSERT_TRUE(table.find(RT_RCDATA_TYPE, "RUN"));
    EXPECT_EQ(table.find(RT_RCDATA_TYPE, "RUN")->data, std::string("setup.exe /S\0", 13));
    if (ziptools::installed("python3")) {
        std::vector<std::string> names;
        for (const ziptools::PythonEntry& entry :
             ziptools::pythonEntries(dir.native() / "ci" / "setup-built.exe"))
            names.push_back(entry.name);
        EXPECT_EQ(names, (std::vector<std::string>{"readme.txt", "setup.exe"}));
    }

    writeFile(dir.native() / "ci" / "bad.ini", "title = ok\nlevel = 0\n");
    const ziptools::CommandResult refused =
        ziptools::run(cd + mksfx + " --config ci/bad.ini o.exe payload");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.output,
              "mksfx: ci/bad.ini line 2: level: --level 0: deflate takes 1 to 9 (levels: deflate 1 "
              "to 9, lzma 1 to 9, bzip2 1 to 9, xz 0 to 9, zstd 1 to 19)\n");
}

}  // namespace
}  // namespace builder
