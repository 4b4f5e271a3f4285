// The installer job's private folder on both builds: made fresh under the temporary folder,
// and removed with what this run wrote into it, and with nothing else.
#include "app/private_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "errors/generic_exception.h"
#include "platform/win32.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// PrivateFolder builds its paths with backslashes, which std::filesystem takes for ordinary
// characters outside Windows. With slashes, parent_path() and the / operator split and join them
// on both builds.
fs::path native(std::string systemPath) {
    for (char& c : systemPath)
        if (c == '\\') c = '/';
    return fs::path(systemPath);
}

// Points the temporary folder (TMP on Windows, TMPDIR for the stand-in) at `folder` for the
// life of the object.
class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const std::string& folder) { set(folder); }
    // An empty value removes the variable on both builds; no earlier value is restored, so after a
    // nested object ends the outer folder is no longer set either.
    ~TemporaryFolderAt() { set(""); }

private:
    static void set(const std::string& folder) {
#ifdef _WIN32
        _putenv_s("TMP", folder.c_str());
#else
        if (folder.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", folder.c_str(), 1);
#endif
    }
};

// Removes folder while held stays open for 300 ms on another thread: the removal must wait
// for it and take everything.
void expectRemovedWhileHeldAMoment(app::PrivateFolder& folder, HANDLE held, const fs::path& root) {
    std::thread release([held] {
        Sleep(300);
        CloseHandle(held);
    });
    const bool gone = folder.remove();
    release.join();
    EXPECT_TRUE(gone);
    EXPECT_FALSE(fs::exists(root));
}

class PrivateFolderTest : public testing::Test {
protected:
    testsupport::TempDir temp;
    // Declared after temp because it is initialised from temp's path; in reverse order, the
    // variable is cleared before temp is destroyed.
    TemporaryFolderAt pointed{temp.path()};
};

TEST_F(PrivateFolderTest, IsAFreshFolderOfItsOwnUnderTheTemporaryFolder) {
    testsupport::writeFile(temp.native() / "before.txt", "there before");
    app::PrivateFolder first;
    app::PrivateFolder second;
    // Both names share the process id and may share the tick count. If the first took tick 1f0,
    // the second finds that name existing and moves on to 1f1.
    EXPECT_NE(first.path(), second.path());
    for (const app::PrivateFolder* folder : {&first, &second}) {
        const fs::path made = native(folder->path());
        EXPECT_TRUE(fs::is_directory(made)) << folder->path();
        EXPECT_TRUE(fs::is_empty(made)) << folder->path();
        EXPECT_EQ(fs::canonical(made.parent_path()), fs::canonical(temp.native()));
    }
    EXPECT_TRUE(first.remove());
    EXPECT_TRUE(second.remove());
    EXPECT_FALSE(fs::exists(native(first.path())));
    EXPECT_EQ(testsupport::readFile(temp.native() / "before.txt"), "there before");
}

TEST_F(PrivateFolderTest, UnclaimedEverythingInItGoes) {
    std::string path;
    {
        app::PrivateFolder folder;
        path = folder.path();
        // Nested on purpose: the claim lists deeper before sub, so each folder is already empty
        // when its turn comes.
        fs::create_directories(native(path) / "sub" / "deeper");
        fs::create_directories(native(path) / "empty");
        testsupport::writeFile(native(path) / "a.txt", "a");
        testsupport::writeFile(native(path) / "sub" / "deeper" / "b.txt", "b");
    }
    EXPECT_FALSE(fs::exists(native(path)));
}

TEST_F(PrivateFolderTest, WhatOthersAddedAfterTheClaimStaysWithTheFoldersAboveIt) {
    app::PrivateFolder folder;
    const fs::path root = native(folder.path());
    fs::create_directories(root / "bin");
    fs::create_directories(root / "docs");
    testsupport::writeFile(root / "bin" / "setup.exe", "ours");
    testsupport::writeFile(root / "docs" / "readme.txt", "ours");
    folder.claimContents();
    testsupport::writeFile(root / "bin" / "install.log", "the installer's");
    // The claim records paths, not contents, so a claimed file rewritten later is still deleted
    // and docs can go.
    testsupport::writeFile(root / "docs" / "readme.txt", "ours, changed");
    EXPECT_FALSE(folder.remove());
    EXPECT_FALSE(fs::exists(root / "bin" / "setup.exe"));
    EXPECT_FALSE(fs::exists(root / "docs"));
    EXPECT_EQ(testsupport::readFile(root / "bin" / "install.log"), "the installer's");
    // remove() acts only once, so the destructor would leave the remaining log and folders behind.
    fs::remove_all(root);
}

// A file that another handle holds without sharing deletion is tried again a few times and
// then left, with its folder; the rest goes.
TEST_F(PrivateFolderTest, AFileInUseIsLeftAndTheRestGoes) {
    app::PrivateFolder folder;
    const fs::path root = native(folder.path());
    testsupport::writeFile(root / "busy.exe", "running");
    testsupport::writeFile(root / "done.txt", "done");
    const std::string busy = folder.path() + "\\busy.exe";
    // Without FILE_SHARE_DELETE the deletion fails with a sharing violation, which remove()
    // retries 20 times, 100 ms apart: this test takes about two seconds.
    HANDLE held = CreateFileA(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    folder.claimContents();
    EXPECT_FALSE(folder.remove());
    CloseHandle(held);
    EXPECT_TRUE(fs::exists(root / "busy.exe"));
    // Even if busy.exe has used up the shared retries, every other file still gets one deletion
    // attempt.
    EXPECT_FALSE(fs::exists(root / "done.txt"));
    fs::remove_all(root);
}

// With scheduling, a file of this run still in use is given to the system to delete at the
// next restart, and the folders that stay because of it after it, deepest first (Windows
// allows it to administrators, as the tests run under Wine; the stand-in never does). A file
// another program left is not in use: it stays, and nothing is scheduled for it.
TEST_F(PrivateFolderTest, WhatStaysInUseIsScheduledForTheRestart) {
    app::PrivateFolder folder;
    const fs::path root = native(folder.path());
    fs::create_directories(root / "sub");
    testsupport::writeFile(root / "sub" / "busy.exe", "running");
    testsupport::writeFile(root / "done.txt", "done");
    const std::string busy = folder.path() + "\\sub\\busy.exe";
    HANDLE held = CreateFileA(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    folder.claimContents();
    testsupport::writeFile(root / "left by the installer.txt", "theirs");
    EXPECT_FALSE(folder.remove(true));
    CloseHandle(held);
    const auto& left = folder.leftBehind();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0].path, busy);
    EXPECT_EQ(left[1].path, folder.path() + "\\sub");
    EXPECT_EQ(left[2].path, folder.path());
#ifdef _WIN32
    for (const auto& item : left) EXPECT_TRUE(item.scheduled) << item.path;
#else
    for (const auto& item : left) EXPECT_FALSE(item.scheduled) << item.path;
#endif
    EXPECT_FALSE(fs::exists(root / "done.txt"));
    fs::remove_all(root);

    app::PrivateFolder other;
    testsupport::writeFile(native(other.path()) / "theirs.txt", "theirs");
    other.claimContents();
    testsupport::writeFile(native(other.path()) / "later.txt", "later");
    EXPECT_FALSE(other.remove(true));
    EXPECT_TRUE(other.leftBehind().empty());
    fs::remove_all(native(other.path()));
}

// A file of this run that a program still holds for a moment after it ended (without sharing
// deletion) is tried again until it can go, and the folder goes with it.
TEST_F(PrivateFolderTest, AFileInUseForAMomentIsTriedAgain) {
    app::PrivateFolder folder;
    const fs::path root = native(folder.path());
    fs::create_directories(root / "bin");
    testsupport::writeFile(root / "bin" / "setup.exe", "ours");
    testsupport::writeFile(root / "readme.txt", "ours");
    folder.claimContents();
    const std::string busy = folder.path() + "\\bin\\setup.exe";
    HANDLE held = CreateFileA(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    expectRemovedWhileHeldAMoment(folder, held, root);
}

// The folder itself, held open a moment after the program ended (as Wine's console host
// does), is tried again until it can go.
TEST_F(PrivateFolderTest, TheFolderItselfInUseForAMomentIsTriedAgain) {
    app::PrivateFolder folder;
    const fs::path root = native(folder.path());
    testsupport::writeFile(root / "setup.exe", "ours");
    folder.claimContents();
    HANDLE held =
        CreateFileA(folder.path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    expectRemovedWhileHeldAMoment(folder, held, root);
}

#ifndef _WIN32
// The stand-in's links (Windows' own are tested under Wine, where the identity is what tells):
// a folder or file of this run replaced by a link after the claim, or a link planted before
// it, never takes the link's target with it. A link that counts as this run's goes as a link.
TEST_F(PrivateFolderTest, ALinkIsNeverFollowed) {
    enum class Plant { FolderAfterClaim, FileAfterClaim, FolderBeforeClaim, UnclaimedFolder };
    const struct {
        const char* description;
        Plant plant;
        bool linkStays;  // it is not this run's
    } cases[] = {
        {"a folder replaced by a link after the claim", Plant::FolderAfterClaim, true},
        {"a file replaced by a link after the claim", Plant::FileAfterClaim, true},
        {"a link planted before the claim", Plant::FolderBeforeClaim, false},
        {"a link planted with nothing claimed", Plant::UnclaimedFolder, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const fs::path outside = temp.native() / "outside";
        fs::create_directories(outside);
        testsupport::writeFile(outside / "readme.txt", "outside");
        testsupport::writeFile(outside / "extra.txt", "outside extra");
        app::PrivateFolder folder;
        const fs::path root = native(folder.path());
        fs::create_directories(root / "data");
        testsupport::writeFile(root / "data" / "readme.txt", "ours");
        testsupport::writeFile(root / "readme.txt", "ours");
        fs::path link;
        switch (c.plant) {
            // Each link is made before the name it replaces goes, so that it cannot get the
            // freed inode (a real reuse, which makes the link this run's name by identity).
            case Plant::FolderAfterClaim:
                folder.claimContents();
                fs::create_directory_symlink(outside, root / "link");
                fs::remove_all(root / "data");
                link = root / "data";
                fs::rename(root / "link", link);
                break;
            case Plant::FileAfterClaim:
                folder.claimContents();
                fs::create_symlink(outside / "readme.txt", root / "link");
                link = root / "readme.txt";
                fs::rename(root / "link", link);
                break;
            case Plant::FolderBeforeClaim:
                link = root / "data" / "planted";
                fs::create_directory_symlink(outside, link);
                folder.claimContents();
                break;
            case Plant::UnclaimedFolder:
                link = root / "data" / "planted";
                fs::create_directory_symlink(outside, link);
                break;
        }
        EXPECT_EQ(folder.remove(), !c.linkStays);
        EXPECT_EQ(testsupport::readFile(outside / "readme.txt"), "outside");
        EXPECT_EQ(testsupport::readFile(outside / "extra.txt"), "outside extra");
        EXPECT_EQ(fs::is_symlink(link), c.linkStays);
        fs::remove_all(root);
        fs::remove_all(outside);
    }
}
#endif

// A folder of this run replaced by another folder with the same names (what a link looks like
// under Wine, or any folder moved in) is not this run's: its files stay.
TEST_F(PrivateFolderTest, AReplacedFolderIsNotThisRunsToDelete) {
    app::PrivateFolder folder;
    const fs::path root = native(folder.path());
    fs::create_directories(root / "data");
    testsupport::writeFile(root / "data" / "readme.txt", "ours");
    testsupport::writeFile(root / "setup.exe", "ours");
    folder.claimContents();
    fs::rename(root / "data", temp.native() / "ours moved away");
    fs::create_directories(root / "data");
    testsupport::writeFile(root / "data" / "readme.txt", "someone else's");
    EXPECT_FALSE(folder.remove());
    EXPECT_EQ(testsupport::readFile(root / "data" / "readme.txt"), "someone else's");
    EXPECT_FALSE(fs::exists(root / "setup.exe"));
    fs::remove_all(root);
}

TEST_F(PrivateFolderTest, NoTemporaryFolderToCreateItInIsAFailureOfTheFamily) {
    // The parent does not exist, so creation fails with an error other than ERROR_ALREADY_EXISTS
    // and the constructor gives up without trying further names.
    TemporaryFolderAt missing(temp.path("missing"));
    const testsupport::Failure failure = testsupport::failureOf([] { app::PrivateFolder folder; });
    EXPECT_EQ(failure.type, "generic::exception") << failure;
    EXPECT_EQ(failure.kind, "Temporary folder");
    // Only the beginning is compared, since the message ends with the temporary folder's path.
    EXPECT_EQ(failure.message.rfind("cannot create a folder of its own under ", 0), 0u)
        << failure.message;
    EXPECT_FALSE(fs::exists(temp.native() / "missing"));
}

}  // namespace
