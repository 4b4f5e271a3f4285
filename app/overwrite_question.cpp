// The OVERWRITE dialog and the answers for a run (see overwrite_question.h).
#include "app/overwrite_question.h"

#include "app/callback_guard.h"
#include "app/resource_ids.h"
#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "io/file.h"
#include "io/system_text.h"
#include "platform/win32.h"

namespace app {

namespace {

std::string twoDigits(unsigned value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
           static_cast<char>('0' + value % 10);
}

std::string localTimeText(std::uint64_t fileTime) {
    FILETIME utc{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
    FILETIME local;
    SYSTEMTIME time;
    if (fileTime == 0 || !FileTimeToLocalFileTime(&utc, &local) ||
        !FileTimeToSystemTime(&local, &time))
        return UNKNOWN_TIME;
    return std::to_string(time.wYear) + "-" + twoDigits(time.wMonth) + "-" + twoDigits(time.wDay) +
           " " + twoDigits(time.wHour) + ":" + twoDigits(time.wMinute) + ":" +
           twoDigits(time.wSecond);
}

struct ShownQuestion {
    io::systemtext::WideString text;
    CallbackGuard guard;
};
ShownQuestion* shownQuestion = nullptr;

INT_PTR CALLBACK questionProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    ShownQuestion* state = shownQuestion;
    if (state == nullptr) return FALSE;
    return state->guard.run(
        [&]() -> INT_PTR {
            if (message == WM_INITDIALOG) {
                SetDlgItemTextW(dialog, ID_OVERWRITE_TEXT, state->text.c_str());
                return TRUE;
            }
            if (message == WM_COMMAND &&
                (wParam == IDYES || wParam == ID_YES_TO_ALL || wParam == IDNO ||
                 wParam == ID_NO_TO_ALL || wParam == IDCANCEL))
                EndDialog(dialog, static_cast<INT_PTR>(wParam));
            return FALSE;
        },
        static_cast<INT_PTR>(FALSE));
}

}  // namespace

std::string overwriteQuestion(const std::string& path, std::uint64_t fileTime,
                              std::uint64_t entryTime) {
    return OVERWRITE_QUESTION_START + path + OVERWRITE_QUESTION_EXISTS + localTimeText(fileTime) +
           OVERWRITE_QUESTION_REPLACE + localTimeText(entryTime) + OVERWRITE_QUESTION_END;
}

OverwriteQuestion::OverwriteQuestion(bool yes, bool quiet) {
    if (yes) {
        all_ = true;
    } else if (quiet) {
        all_ = false;
    }
}

void OverwriteQuestion::follow(engine5::Engine& engine) {
    engine_ = &engine;
    engine.replaceApproval.connect(onReplaceApproval, this);
}

bool OverwriteQuestion::onReplaceApproval(const char* path, void* self) {
    OverwriteQuestion& question = *static_cast<OverwriteQuestion*>(self);
    if (question.all_) return *question.all_;
    const std::uint64_t entryTime = question.engine_->replacingItemTime.read();
    std::uint64_t fileTime = 0;
    try {
        fileTime = io::File(path).modificationFileTime();
    } catch (const generic::exception&) {
    }
    ShownQuestion state{};
    state.text = io::systemtext::toWideForDisplay(overwriteQuestion(path, fileTime, entryTime));
    shownQuestion = &state;
    const INT_PTR answer = DialogBoxParamW(
        GetModuleHandleA(nullptr), io::systemtext::toWideForDisplay(OVERWRITE_DIALOG).c_str(),
        nullptr, questionProcedure, 0);
    shownQuestion = nullptr;
    state.guard.rethrowPending();
    switch (answer) {
        case IDYES: return true;
        case ID_YES_TO_ALL: question.all_ = true; return true;
        case ID_NO_TO_ALL: question.all_ = false; return false;
        case IDCANCEL: generic::raise<corvalt5::exception::Evacuation>();
        // No, and a dialog that cannot be shown: the file stays.
        default: return false;
    }
}

}  // namespace app
