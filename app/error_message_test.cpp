// The message box's text: the plain line each kind of failure opens with, the family's own text
// kept whole, and the system's words when a Windows call failed.
#include "app/error_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/marked_executable_parser.h"
#include "app/start_up.h"
#include "errors/algorithm_exception.h"
#include "errors/corvalt5_exception.h"
#include "errors/format_exception.h"
#include "errors/io_exception.h"
#include "errors/stream_exception.h"
#include "platform/win32.h"

namespace {

using namespace corvalt5::exception;

// The failure is kept as a callable that throws, not as a stored exception: a copy held as
// generic::exception would lose its derived class, which is one of the things the advice is chosen
// by.
struct AdviceCase {
    const char* description;
    std::function<void()> failure;
    const char* advice;
};

const AdviceCase ADVICE_CASES[] = {
    {"CRC mismatch", [] { throw BadData("CRC mismatch in zip reader; data is invalid"); },
     app::ADVICE_DAMAGED},
    {"truncated download: no directory",
     [] { throw BadFormat("cannot locate the central directory in zip reader"); },
     app::ADVICE_DAMAGED},
    {"truncated entry",
     [] {
         throw stream::Exception("unexpected end of file in stream::SafeInput::read()", "stream");
     },
     app::ADVICE_DAMAGED},
    {"bad record",
     [] {
         throw format::Exception("bad header artfact in format::zip::LocalHeader::read()",
                                 "format");
     },
     app::ADVICE_DAMAGED},
    {"bad Deflate data",
     [] { throw algorithm::Exception("bad block type in Decompressor", "algorithm"); },
     app::ADVICE_DAMAGED},
    {"date that makes no time",
     [] { throw generic::exception("failed to convert FAT time to local time", "FAT time"); },
     app::ADVICE_DAMAGED},
    {"encrypted entry",
     [] { throw UnsupportedMethod("unsupported compression method in zip reader"); },
     app::ADVICE_UNSUPPORTED},
    {"no password in a quiet run",
     [] { throw Password("a password is needed for the encrypted entries in zip reader"); },
     app::ADVICE_PASSWORD},
    {"wrong password",
     [] { throw Password("wrong password for an encrypted entry in zip reader"); },
     app::ADVICE_PASSWORD},
    {"AES data changed",
     [] { throw BadData("authentication code mismatch in zip reader; data is invalid"); },
     app::ADVICE_DAMAGED},
    {"multi-part archive",
     [] {
         throw UnsupportedFormat(
             "expansion of segmented multi-part archives not supported by zip reader");
     },
     app::ADVICE_UNSUPPORTED},
    {"folder that cannot be made",
     [] { throw Output("cannot create (directory) C:\\x", ERROR_PATH_NOT_FOUND); },
     app::ADVICE_CANNOT_WRITE},
    {"file that cannot be created, no reason",
     [] {
         throw Output("cannot create an output file in engine5::FormatReader::createOutputFile()");
     },
     app::ADVICE_CANNOT_WRITE},
    {"full disk while writing",
     [] { throw io::OutputException("io::File::write() cannot write to C:\\a", ERROR_DISK_FULL); },
     app::ADVICE_DISK_FULL},
    {"full disk reported by the handle",
     [] { throw Output("cannot create (directory) C:\\x", ERROR_HANDLE_DISK_FULL); },
     app::ADVICE_DISK_FULL},
    {"refused folder",
     [] { throw Output("io::File::create() cannot create C:\\a", ERROR_ACCESS_DENIED); },
     app::ADVICE_ACCESS_DENIED},
    {"file in use",
     [] {
         throw io::Exception("cannot set the modification time of C:\\a", ERROR_SHARING_VIOLATION);
     },
     app::ADVICE_ACCESS_DENIED},
    {"archive that cannot be opened",
     [] { throw Input("io::File::open() cannot open C:\\a.exe", ERROR_FILE_NOT_FOUND); },
     app::ADVICE_CANNOT_READ},
    {"own file that cannot be mapped",
     [] {
         throw generic::exception("cannot open the executable", app::MARKED_EXECUTABLE_PARSER_KIND);
     },
     app::ADVICE_CANNOT_READ},
    {"run-after program missing",
     [] { throw generic::exception("cannot start C:\\a\\setup.exe", app::RUN_AFTER_KIND); },
     app::ADVICE_RUN_AFTER},
    {"run-after program refused by the system",
     [] {
         throw generic::exception("cannot start C:\\a\\setup.exe", app::RUN_AFTER_KIND,
                                  ERROR_ACCESS_DENIED);
     },
     app::ADVICE_RUN_AFTER},
    {"attribute that cannot be set",
     [] { throw io::Exception("cannot set the attributes of C:\\a"); }, app::ADVICE_OTHER},
};

TEST(ErrorMessage, EachFailureOpensWithTheLineForItsKind) {
    for (const AdviceCase& c : ADVICE_CASES) {
        SCOPED_TRACE(c.description);
        try {
            c.failure();
            // Without this a row whose callable returns normally would pass unnoticed. It does not
            // end the test, so the remaining rows still run.
            ADD_FAILURE() << "nothing thrown";
        } catch (const generic::exception& caught) {
            // Compares the characters, because the constants are separate objects in each source
            // file that includes the header and their addresses need not match.
            EXPECT_STREQ(app::adviceFor(caught), c.advice);
            // The family's text follows whole, after a blank line.
            const std::string text = app::errorMessage(caught, "");
            // If the message had no blank line, find would give npos and substr the whole text, so
            // the advice alone would pass here; the next check rules that out.
            EXPECT_EQ(text.substr(0, text.find("\n\n")), c.advice);
            // Searched for rather than compared with the end of the text, since rows that carry a
            // system code have a third part after it.
            EXPECT_NE(text.find("\n\n" + generic::userText(caught)), std::string::npos) << text;
        }
    }
}

TEST(ErrorMessage, TheSystemsWordsAndNumberEndTheMessageWhenACallFailed) {
    const Output refused("io::File::create() cannot create C:\\a.txt", ERROR_ACCESS_DENIED);
    // ERROR_ACCESS_DENIED is 5. When the system has words, the number follows them in parentheses.
    EXPECT_EQ(app::errorMessage(refused, "Access is denied."),
              std::string(app::ADVICE_ACCESS_DENIED) +
                  "\n\nOutput exception: io::File::create() cannot create C:\\a.txt."
                  "\n\nAccess is denied. (system error 5)");
    // With no words for the code, the number still has to reach the user, as a sentence of its
    // own.
    EXPECT_EQ(
        app::errorMessage(refused, ""),
        std::string(app::ADVICE_ACCESS_DENIED) +
            "\n\nOutput exception: io::File::create() cannot create C:\\a.txt.\n\nSystem error 5.");
    // No call failed: no third part.
    const BadData damaged("CRC mismatch in zip reader; data is invalid");
    // The exception carries no code, so the words passed in must be dropped; comparing the whole
    // message proves that nothing follows the family's text.
    EXPECT_EQ(app::errorMessage(damaged, "ignored"),
              std::string(app::ADVICE_DAMAGED) +
                  "\n\nBad data exception: CRC mismatch in zip reader; data is invalid.");
}

TEST(ErrorMessage, SystemTextIsTheSystemsOwnWithoutItsLineBreak) {
    // The wording depends on the language of Windows, so the loop checks properties of the text
    // and not the text itself.
    for (const std::uint32_t code : {ERROR_ACCESS_DENIED, ERROR_DISK_FULL, ERROR_PATH_NOT_FOUND}) {
        SCOPED_TRACE(code);
        const std::string text = app::systemErrorText(code);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        // errorMessage puts " (system error 5)" straight after these words, so a space left at the
        // end would show up doubled.
        EXPECT_NE(text.back(), ' ');
    }
    EXPECT_EQ(app::systemErrorText(generic::exception::NO_SYSTEM_ERROR), "");
    // A function that gave one fixed text for each code would pass the loop above; two codes with
    // different texts exclude that.
    EXPECT_NE(app::systemErrorText(ERROR_ACCESS_DENIED), app::systemErrorText(ERROR_DISK_FULL));
}

}  // namespace
