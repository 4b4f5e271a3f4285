// See sfx_builder.h. The builder runs on Linux and on Windows and is not the stub: it uses
// the standard library for its own files and the system's engine only to check its output.
#include "builder/sfx_builder.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/archive_marker.h"
#include "app/extracted_files.h"
#include "app/marked_executable_parser.h"
#include "app/start_up.h"
#include "builder/archive_offsets.h"
#include "builder/archive_sink.h"
#include "builder/bytes.h"
#include "builder/icon.h"
#include "builder/input_file.h"
#include "builder/output_checks.h"
#include "builder/pe_image.h"
#include "builder/resource_options.h"
#include "builder/wide_text.h"
#include "builder/zip_writer.h"
#include "engine/engine.h"
#include "errors/generic_exception.h"
#include "platform/resource_layout.h"
#include "readers/zip_reader.h"
#include "readers/zip_test_pass_engine.h"
#include "stream/discarding_output.h"

namespace fs = std::filesystem;

namespace builder {

namespace {

// The stub looks for the marker only in the first 512 KiB of its file.
constexpr std::uint64_t MARKER_SEARCH_LIMIT = app::MARKER_SEARCH_LIMIT;

std::string zeroTerminated(const std::string& text) {
    return text + std::string(1, '\0');
}

std::string destinationResource(const Destination& destination) {
    std::string data(1, static_cast<char>(destination.type));
    if (destination.type == DestinationType::Path) data += zeroTerminated(destination.path);
    return data;
}

// The INSTALLER resource's flags: the stub's own, with those the options set, and the
// expansion of %VAR% following a newly given destination.
void configureInstaller(ResourceTable& table, const BuildOptions& options) {
    const Resource* existing = table.find(RT_RCDATA_TYPE, INSTALLER_DATA);
    unsigned flags = existing != nullptr && !existing->data.empty()
                         ? static_cast<unsigned char>(existing->data[0])
                         : 0u;
    // Waiting means the whole install, the program's children too, unless --wait-first.
    if (options.wait) flags |= INSTALLER_WAIT | INSTALLER_WAIT_ALL;
    if (options.temporaryFolder)
        flags |= INSTALLER_TEMP_FOLDER | INSTALLER_WAIT | INSTALLER_WAIT_ALL;
    if (options.waitFirst) flags &= ~static_cast<unsigned>(INSTALLER_WAIT_ALL);
    if (options.runSystem) flags |= INSTALLER_RUN_SYSTEM;
    // A new command of the archive's own is no system tool.
    if (options.run && !options.runSystem) flags &= ~static_cast<unsigned>(INSTALLER_RUN_SYSTEM);
    if (options.switches) flags |= INSTALLER_SWITCHES;
    if (options.destination) {
        const bool references = options.destination->type == DestinationType::Path &&
                                options.destination->path.find('%') != std::string::npos;
        if (references)
            flags |= INSTALLER_EXPAND_DESTINATION;
        else
            flags &= ~static_cast<unsigned>(INSTALLER_EXPAND_DESTINATION);
    }
    // A stub without the resource behaves as the classic one: none is written for no flags.
    if (flags == 0 && existing == nullptr) return;
    table.set(RT_RCDATA_TYPE, INSTALLER_DATA, std::string(1, static_cast<char>(flags)));
}

// The OVERWRITE resource, when the option is given; otherwise the stub's stays as it is.
void configureOverwrite(ResourceTable& table, const BuildOptions& options) {
    if (!options.overwrite) return;
    table.set(RT_RCDATA_TYPE, OVERWRITE_DATA,
              std::string(1, static_cast<char>(*options.overwrite)));
}

// The LICENSE text: the file's UTF-8 text without a byte order mark, its lines as written.
void configureLicence(ResourceTable& table, const BuildOptions& options) {
    if (options.finishMessage)
        table.set(RT_RCDATA_TYPE, FINISH_DATA, zeroTerminated(*options.finishMessage));
    if (!options.licenseFile) return;
    std::string text = readWholeFile(*options.licenseFile, "licence file");
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (text.empty() || text.find('\0') != std::string::npos || !isUtf8(text))
        throw BuildError(*options.licenseFile + ": the licence file is not UTF-8 text");
    if (table.find(RT_DIALOG_TYPE, LICENSE_DIALOG) == nullptr)
        throw BuildError("--license: the stub has no LICENSE dialog to show it");
    table.set(RT_RCDATA_TYPE, LICENSE_DATA, zeroTerminated(text));
}

void configure(ResourceTable& table, const BuildOptions& options) {
    if (options.run) table.set(RT_RCDATA_TYPE, RUN_DATA, zeroTerminated(*options.run));
    if (options.removeRun) table.remove(RT_RCDATA_TYPE, RUN_DATA);
    // The dialogs' captions are in their templates; the message boxes read it from here.
    if (options.title) table.set(RT_RCDATA_TYPE, TITLE_DATA, zeroTerminated(*options.title));
    if (options.destination)
        table.set(RT_RCDATA_TYPE, DESTINATION_DATA, destinationResource(*options.destination));
    if (options.noConfirm) table.remove(RT_DIALOG_TYPE, CONFIRMATION_DIALOG);
    if (options.noDestinationPrompt) table.remove(RT_DIALOG_TYPE, DESTINATION_DIALOG);
    if (options.noProgress) table.remove(RT_DIALOG_TYPE, PROGRESS_DIALOG);
    if (options.icon) {
        try {
            replaceIcons(table, readWholeFile(*options.icon, "icon"));
        } catch (const FormatError& error) {
            throw BuildError(*options.icon + ": " + error.what());
        }
    }
    if (options.threads)
        table.set(RT_RCDATA_TYPE, THREADS_DATA,
                  std::string(1, static_cast<char>(*options.threads)));
    configureInstaller(table, options);
    configureOverwrite(table, options);
    configureLicence(table, options);
    applyResourceOptions(table, options);
}

std::string configuredStub(const std::string& stubPath, const BuildOptions& options) {
    try {
        PeImage image(readWholeFile(stubPath, "stub"));
        ResourceTable table = image.resources();
        if (table.resources().empty())
            throw BuildError(stubPath + ": the stub has no resources (not a zipsfx stub)");
        configure(table, options);
        // --temp-folder waits too, but for a command it may never have.
        if (options.wait && !options.temporaryFolder &&
            table.find(RT_RCDATA_TYPE, RUN_DATA) == nullptr)
            throw UsageError("--wait needs --run: the stub has no command to wait for");
        image.setResources(table);
        return image.bytes();
    } catch (const FormatError& error) {
        throw BuildError(stubPath + ": " + error.what());
    }
}

// An entry name from the archive, fit for a one-line message.
std::string printableName(const std::string& name) {
    std::string printable = name;
    for (char& c : printable)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = '?';
    return "\"" + printable + "\"";
}

// Gives the password, if there is one, for the first encrypted entry; none when it does not
// fit (the pass then fails on a wrong password), none at all without one (the pass then leaves
// the encrypted entries untested).
bool givePassword(engine5::PasswordRequest& request, void* password) {
    const auto& given = *static_cast<const std::optional<std::string>*>(password);
    if (!request.again) request.password = given;
    return true;
}

// The warning for the encrypted entries that a pass without a password left untested.
std::string untestedWarning(const std::vector<std::string>& untested) {
    // Enough names to recognise the archive by; the count says how many more there are.
    constexpr std::size_t NAMES_SHOWN = 5;
    std::string warning = counted(untested.size(), "encrypted entry", "encrypted entries") +
                          " not tested (no password; --password-file FILE tests them): ";
    for (std::size_t index = 0; index < untested.size() && index < NAMES_SHOWN; ++index)
        warning += (index == 0 ? "" : ", ") + printableName(untested[index]);
    if (untested.size() > NAMES_SHOWN) warning += ", ...";
    return warning;
}

// Lists the archive and extracts it in a test pass, as the stub will; returns the number of
// entries. A failure is the stub's own message, with the entry it concerns when there is one.
// Encrypted entries are tested with `password`; without one, each of them is named in
// `warnings`.
unsigned long testExtraction(const std::string& path, std::uint32_t archiveOffset,
                             const std::string& culprit, app::ExtractedFiles& names,
                             const std::optional<std::string>& password,
                             std::vector<std::string>& warnings) {
    // Every entry's data goes here.
    stream::DiscardingOutput discarded;
    engine5::ZipTestPass pass(discarded);
    engine5::ZipTestPassEngine engine(pass);
    engine.passwordRequest.connect(givePassword,
                                   const_cast<std::optional<std::string>*>(&password));
    unsigned long listed = 0;
    auto count = [](std::uint32_t, void* counter) {
        ++*static_cast<unsigned long*>(counter);
        return true;
    };
    engine.fileListed.connect(count, &listed);
    engine.folderListed.connect(count, &listed);
    struct Listing {
        engine5::Engine& engine;
        app::ExtractedFiles& names;
    } listing{engine, names};
    auto note = [](std::uint32_t, void* data) {
        auto& into = *static_cast<Listing*>(data);
        const std::string name = into.engine.currentFile.read().name.read();
        into.names.add(name, name);
        return true;
    };
    engine.fileListed.connect(note, &listing);
    try {
        engine.open(path);
        engine.archiveInfo.readForChange().startOffset.set(archiveOffset);
        engine.scan();
    } catch (const generic::exception& error) {
        throw BuildError(culprit + ": the archive does not list: " + generic::userText(error));
    }
    try {
        engine.decode();
        engine.close();
    } catch (const generic::exception& error) {
        const std::string what =
            pass.entryName.empty() ? "the archive" : printableName(pass.entryName);
        throw BuildError(culprit + ": the stub cannot extract " + what + ": " +
                         generic::userText(error));
    }
    if (!pass.untested.empty()) warnings.push_back(untestedWarning(pass.untested));
    // The stub skips, without a word, entries listed beyond a directory that claims no bytes.
    if (pass.entriesPassed + pass.untested.size() != listed)
        throw BuildError(culprit + ": the stub would extract " +
                         std::to_string(pass.entriesPassed) + " of the " + std::to_string(listed) +
                         " entries the archive lists");
    return listed;
}

// Reads the output the way the stub will: the locator must find the archive where it was
// put, and the engine must list it and extract every entry; the names of the files it lists
// go to `names`. Failures name `culprit`: the input archive, or the output.
unsigned long verify(const std::string& path, std::uint64_t archiveOffset,
                     const std::string& culprit, app::ExtractedFiles& names,
                     const std::optional<std::string>& password,
                     std::vector<std::string>& warnings) {
    std::uint32_t found = 0;
    try {
        app::MarkedExecutableParser parser;
        parser.open(path);
        found = parser.findArchive();
        parser.close();
    } catch (const generic::exception& error) {
        throw BuildError(culprit +
                         ": the stub would not find the archive: " + generic::userText(error));
    }
    if (found != archiveOffset)
        throw BuildError(culprit +
                         ": the stub would not find the archive (marker found before offset " +
                         std::to_string(archiveOffset) + ")");
    return testExtraction(path, found, culprit, names, password, warnings);
}

// Streams the archive into the sink after the stub: the listed folder archived, or the ZIP
// file copied with file positions.
void writeArchive(const BuildOptions& options,
                  const std::optional<std::vector<FolderEntry>>& folder, ArchiveSink& sink,
                  std::uint32_t archiveOffset, const std::optional<std::string>& password) {
    try {
        if (folder) {
            try {
                // A ZIP64 archive keeps the offsets the writer gave it.
                if (writeFolderArchive(*folder, options.compression, options.level, sink, password)
                        .zip64)
                    return;
            } catch (const ArchiveError& failure) {
                throw BuildError(failure.what());
            }
        } else {
            InputFile input(options.input);
            copyWithFilePositions(input, sink);
        }
        settleOffsets(sink, archiveOffset);
    } catch (const NotZipError& error) {
        throw BuildError(folder ? options.output + ": " + error.what()
                                : options.input + " is not a ZIP archive or a folder (" +
                                      error.what() + ")");
    } catch (const FormatError& error) {
        throw BuildError(folder ? options.output + ": " + error.what()
                                : options.input +
                                      ": the stub cannot extract the archive: " + error.what());
    }
}

// The password of --password-file (its first line, without the line break) or --password;
// none without either.
std::optional<std::string> passwordOf(const BuildOptions& options,
                                      std::vector<std::string>& warnings) {
    if (options.password) {
        warnings.push_back(
            "--password shows the password to other users in the process list; "
            "--password-file keeps it out");
        return options.password;
    }
    if (!options.passwordFile) return std::nullopt;
    std::ifstream file(fs::u8path(*options.passwordFile), std::ios::binary);
    std::string line;
    if (!file || !std::getline(file, line))
        throw BuildError(*options.passwordFile + ": cannot read the password");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) throw BuildError(*options.passwordFile + ": the first line is empty");
    return line;
}

// The folder's entries, listed and their names checked, when the input is a folder.
std::optional<std::vector<FolderEntry>> folderEntries(const BuildOptions& options) {
    std::error_code error;
    if (!fs::is_directory(fs::u8path(options.input), error)) return std::nullopt;
    try {
        return listFolder(options.input);
    } catch (const ArchiveError& failure) {
        throw BuildError(failure.what());
    }
}

}  // namespace

BuildResult buildSelfExtractor(const BuildOptions& options, const std::string& defaultStub) {
    BuildResult result{options.stub.value_or(defaultStub), 0, 0, {}};
    if (result.stub.empty())
        throw BuildError(
            "no stub: zipsfx.exe is neither beside mksfx nor in ../share/zipsfx; name one with "
            "--stub");

    // Everything that can be checked cheaply is checked before the archive is made.
    checkOutputPath(options.output, options.input);
    checkInputPath(options.input);
    std::string head = configuredStub(result.stub, options);
    padTo(head, app::ARCHIVE_MARKER_ALIGNMENT);
    if (head.size() >= MARKER_SEARCH_LIMIT)
        throw BuildError(result.stub +
                         ": the stub is too large: the archive must start within 512 KiB");
    auto marker = app::archiveMarker();
    head.append(reinterpret_cast<const char*>(marker.data()), marker.size());
    result.archiveOffset = head.size();
    // The checksum covers the whole file; it is summed as the file is written.
    const std::uint32_t checksumField = PeImage::checksumOffset(head);
    putU32(head, checksumField, 0);

    const std::optional<std::vector<FolderEntry>> folder = folderEntries(options);
    const std::optional<std::string> password = passwordOf(options, result.warnings);

    TemporaryOutput temporary(options.output);
    FileSink sink(temporary);
    sink.write(head.data(), static_cast<std::uint32_t>(head.size()));
    writeArchive(options, folder, sink, static_cast<std::uint32_t>(result.archiveOffset), password);
    sink.finish(checksumField);

    app::ExtractedFiles names;
    if (options.run && !options.runSystem) names.lookFor(app::runProgramNames(*options.run));
    result.entries =
        verify(temporary.path(), result.archiveOffset, folder ? options.output : options.input,
               names, password, result.warnings);
    if (options.run && !options.runSystem) {
        // The stub starts only a program that the archive holds: any other could never start.
        try {
            app::runAfterCommand(std::string(), *options.run, names);
        } catch (const generic::exception& refused) {
            throw BuildError("--run: " + refused.message() +
                             " (the stub starts only a program of the archive; name one of its "
                             "files, or use --run-system for a program of Windows' system folder)");
        }
    }
    temporary.commit();
    return result;
}

}  // namespace builder
