// Tests of the keychain stand-in on real files in a scratch folder.

#include "Keychain/Keychain.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Base/Base64.h"
#include "Base/FileIO.h"
#include "Base/Json.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "TestSupport/FileInspection.h"
#include "TestSupport/ScratchFolder.h"
#include "TestSupport/TestMounts.h"

namespace vexo::keychain {
namespace {

namespace fs = std::filesystem;
using vexo::testing::folderEntries;
using vexo::testing::modeOf;
using vexo::testing::ScratchFolder;

// Scratch folders are on tmpfs where there is one: every save flushes its file to disk, which
// costs tens of milliseconds on a real disk and nothing that these tests check.
constexpr auto inMemory = vexo::testing::ScratchPlace::memory;

// Exercises the public Keychain calls on real files, then goes behind its back to alter, remove or
// replace those files and checks what is reported and what is left on disk. Each test works in a
// scratch folder of its own, so tests share no state. The helpers turn text into secret bytes,
// find files that were set aside, edit the stored JSON and capture the reason of a KeychainError.
// The last tests cover a read-only mount and writers competing from threads and processes.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The names end in random digits, so they are found by prefix. Directory order is unspecified;
// callers check the count before they use an element.
std::vector<fs::path> damagedCopies(const fs::path& folder, std::string_view stem) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(std::string(stem) + ".damaged-")) found.push_back(entry.path());
    }
    return found;
}

// Rewrites the items file through a change to its JSON tree.
template <typename Change>
void editItems(const Keychain& keychain, Change change) {
    // This bypasses the keychain's lock, so it must not run beside another writer. The change
    // works on the array inside root, and the whole tree is then written back.
    fs::path path = keychain.folder() / "items.json";
    base::Json root = base::parseJson(base::readTextFile(path));
    change(*root.find("items")->asArray());
    base::writeFileAtomically(path, *base::writeJson(root));
}

// Other exception types pass through to the test framework. When nothing is thrown, the recorded
// failure fails the test, even where the returned placeholder equals the expected reason.
KeychainError::Reason reasonOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const KeychainError& error) {
        return error.reason();
    }
    ADD_FAILURE() << "no KeychainError";
    return KeychainError::Reason::unreadable;
}

TEST(Keychain, SavesReadsUpdatesListsAndRemovesItems) {
    ScratchFolder scratch{inMemory};
    Keychain keychain(scratch.path());

    keychain.save("feeds.example.com", "alice", "first");
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end: 1 zero, 6 letters and 1 byte 0xff make 8.
    keychain.save("feeds.example.com", "bob", std::string_view("\0binary\xff", 8));
    keychain.save("vexo.account", "alice", "");
    EXPECT_EQ(keychain.read("feeds.example.com", "alice"), bytes("first"));
    EXPECT_EQ(keychain.read("feeds.example.com", "bob"), bytes(std::string_view("\0binary\xff", 8)));
    // An item with an empty secret gives an empty vector, which must stay distinct from the
    // nullopt of a missing item below.
    EXPECT_EQ(keychain.read("vexo.account", "alice"), std::vector<std::uint8_t>{});
    EXPECT_EQ(keychain.read("vexo.account", "bob"), std::nullopt);
    EXPECT_EQ(keychain.read("other", "alice"), std::nullopt);

    keychain.save("feeds.example.com", "alice", "second");
    EXPECT_EQ(keychain.read("feeds.example.com", "alice"), bytes("second"));
    // Alice was saved twice and is listed once, so the second save replaced the item and did not
    // append another.
    EXPECT_EQ(keychain.accounts("feeds.example.com"), (std::vector<std::string>{"alice", "bob"}));

    // Any account of a service will do for a lookup by service alone; the first in order is given.
    EXPECT_EQ(keychain.findAny("feeds.example.com"), (KeychainItem{"alice", bytes("second")}));
    EXPECT_EQ(keychain.findAny("nobody"), std::nullopt);

    EXPECT_TRUE(keychain.remove("feeds.example.com", "alice"));
    EXPECT_FALSE(keychain.remove("feeds.example.com", "alice"));
    EXPECT_EQ(keychain.read("feeds.example.com", "alice"), std::nullopt);
    EXPECT_EQ(keychain.accounts("feeds.example.com"), std::vector<std::string>{"bob"});

    // A second instance over the same folder (another process, say) sees the same items.
    EXPECT_EQ(Keychain(scratch.path()).read("feeds.example.com", "bob"), bytes(std::string_view("\0binary\xff", 8)));
}

TEST(Keychain, ReadingAnEmptyKeychainCreatesNothing) {
    ScratchFolder scratch{inMemory};
    // Points below a folder that does not exist, so the final check would notice even a parent
    // folder made by a read. Remove is included because with nothing to delete it should not
    // create anything either.
    Keychain keychain(scratch.path() / "data");
    EXPECT_EQ(keychain.read("s", "a"), std::nullopt);
    EXPECT_EQ(keychain.findAny("s"), std::nullopt);
    EXPECT_TRUE(keychain.accounts("s").empty());
    EXPECT_FALSE(keychain.remove("s", "a"));
    EXPECT_FALSE(fs::exists(scratch.path() / "data"));
}

TEST(Keychain, KeepsItsFilesPrivateAndItsValuesSealed) {
    ScratchFolder scratch{inMemory};
    Keychain keychain(scratch.path() / "VEXO");
    keychain.save("s", "a", "a-secret-token-value");
    keychain.save("s", "b", "a-secret-token-value");

    EXPECT_EQ(keychain.folder(), scratch.path() / "VEXO" / "Keychain");
    EXPECT_EQ(modeOf(keychain.folder()), 0700u);
    // Comparing the whole listing also shows that no temporary file was left behind by the saves.
    EXPECT_EQ(folderEntries(keychain.folder()), (std::vector<std::string>{"items.json", "key", "lock"}));
    for (const char* name : {"items.json", "key", "lock"}) EXPECT_EQ(modeOf(keychain.folder() / name), 0600u) << name;
    EXPECT_EQ(fs::file_size(keychain.folder() / "key"), 32u);

    std::string file = base::readTextFile(keychain.folder() / "items.json");
    EXPECT_EQ(file.find("a-secret-token-value"), std::string::npos);
    // Values are stored as base64, so a secret written unsealed would slip past the plain search
    // above; its encoded form is searched for as well.
    EXPECT_EQ(file.find(base::base64Encode(std::string_view("a-secret-token-value"))), std::string::npos);
    // The same secret under two items seals to different bytes: every value has a nonce of its own.
    base::Json root = base::parseJson(file);
    const base::JsonArray& items = *root.find("items")->asArray();
    ASSERT_EQ(items.size(), 2u);
    // The members are dereferenced to compare their JSON values; comparing the pointers would
    // succeed for any two items.
    EXPECT_NE(*items[0].find("nonce"), *items[1].find("nonce"));
    EXPECT_NE(*items[0].find("value"), *items[1].find("value"));
}

// The mode is set with chmod because the umask may already have removed bits when the folder was
// created.
TEST(Keychain, TightensAFolderWithLooseBits) {
    ScratchFolder scratch{inMemory};
    fs::create_directories(scratch.path() / "Keychain");
    ::chmod((scratch.path() / "Keychain").c_str(), 0777);
    Keychain keychain(scratch.path());
    keychain.save("s", "a", "v");
    EXPECT_EQ(modeOf(keychain.folder()), 0700u);
}

TEST(Keychain, RefusesNamesThatAreNotUtf8) {
    ScratchFolder scratch{inMemory};
    Keychain keychain(scratch.path());
    // Byte 0xff occurs nowhere in UTF-8, and 0xc3 opens a two-byte sequence that is cut short. One
    // is tried as the account and the other as the service, so both arguments are covered.
    EXPECT_THROW(keychain.save("s", "\xff", "v"), std::invalid_argument);
    EXPECT_THROW(keychain.save("\xc3", "a", "v"), std::invalid_argument);
}

// The indexes used in the edit rely on the file holding s/a, s/b and t/c in that order.
TEST(Keychain, ATamperedOrMovedValueIsAnErrorAndIsKept) {
    ScratchFolder scratch{inMemory};
    Keychain keychain(scratch.path());
    keychain.save("s", "a", "alpha");
    keychain.save("s", "b", "beta");
    keychain.save("t", "c", "gamma");

    // A flipped bit in a's value; b's sealed value copied into c's place.
    editItems(keychain, [](base::JsonArray& items) {
        std::string* value = items[0].find("value")->asString();
        std::vector<std::uint8_t> sealed = *base::base64Decode(*value);
        // "alpha" seals to 5 bytes of cipher text and 16 of tag, so byte 0 lies in the cipher text
        // and the tag no longer matches it.
        sealed[0] ^= 1;
        *value = base::base64Encode(sealed);
        *items[2].find("nonce") = *items[1].find("nonce");
        *items[2].find("value") = *items[1].find("value");
    });

    EXPECT_EQ(reasonOf([&] { keychain.read("s", "a"); }), KeychainError::Reason::undecryptable);
    // The first account in order is the altered one. findAny has to report it and not skip on to
    // the intact "b".
    EXPECT_EQ(reasonOf([&] { keychain.findAny("s"); }), KeychainError::Reason::undecryptable);
    // The nonce, cipher text and tag copied here belong together; opening fails because they were
    // sealed for s/b and are read as t/c.
    EXPECT_EQ(reasonOf([&] { keychain.read("t", "c"); }), KeychainError::Reason::undecryptable);
    EXPECT_EQ(keychain.read("s", "b"), bytes("beta"));

    // Writing another item leaves the bad ones in place, still reported.
    keychain.save("s", "d", "delta");
    // Names are stored unsealed, so listing accounts still includes the item whose value cannot be
    // opened.
    EXPECT_EQ(keychain.accounts("s"), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(reasonOf([&] { keychain.read("s", "a"); }), KeychainError::Reason::undecryptable);
    EXPECT_EQ(keychain.read("s", "d"), bytes("delta"));

    // Saving over a bad item replaces it.
    keychain.save("s", "a", "alpha again");
    EXPECT_EQ(keychain.read("s", "a"), bytes("alpha again"));
}

TEST(Keychain, ADamagedFileIsReportedAndKeptAsideBeforeANewOneIsWritten) {
    struct Case {
        std::string name;
        std::string text;
    };
    // Each text breaks a different rule of parseItems. In the cases with an item, the other
    // members are well formed, so the fault named is the one that is met.
    for (const Case& c : {Case{"not JSON", "{\"version\":1,\"items\":["},
                          Case{"empty", ""},
                          Case{"no version", "{\"items\":[]}"},
                          Case{"item without account", "{\"version\":1,\"items\":[{\"service\":\"s\",\"nonce\":\"AAAAAAAAAAAAAAAA\",\"value\":\"AAAAAAAAAAAAAAAAAAAAAA==\"}]}"},
                          Case{"short nonce", "{\"version\":1,\"items\":[{\"service\":\"s\",\"account\":\"a\",\"nonce\":\"AAAA\",\"value\":\"AAAAAAAAAAAAAAAAAAAAAA==\"}]}"},
                          Case{"value not base64", "{\"version\":1,\"items\":[{\"service\":\"s\",\"account\":\"a\",\"nonce\":\"AAAAAAAAAAAAAAAA\",\"value\":\"!!\"}]}"}}) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch{inMemory};
        Keychain keychain(scratch.path());
        // The first save also creates a valid key, so the items file is the sole thing wrong
        // afterwards.
        keychain.save("s", "a", "old");
        base::writeFileAtomically(keychain.folder() / "items.json", c.text);

        EXPECT_EQ(reasonOf([&] { keychain.read("s", "a"); }), KeychainError::Reason::damaged);
        EXPECT_EQ(reasonOf([&] { keychain.accounts("s"); }), KeychainError::Reason::damaged);
        EXPECT_EQ(reasonOf([&] { keychain.remove("s", "a"); }), KeychainError::Reason::damaged);
        // Reading, listing and removing must leave the damaged text untouched; setting it aside is
        // left to the save below.
        EXPECT_EQ(base::readTextFile(keychain.folder() / "items.json"), c.text);

        keychain.save("s", "b", "new");
        std::vector<fs::path> aside = damagedCopies(keychain.folder(), "items");
        // A fatal assertion, since the next line uses the first element.
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(base::readTextFile(aside[0]), c.text);
        EXPECT_EQ(keychain.read("s", "b"), bytes("new"));
        // The new file starts from nothing: the earlier item "a" is not carried over from the one
        // set aside.
        EXPECT_EQ(keychain.accounts("s"), std::vector<std::string>{"b"});
    }
}

TEST(Keychain, ALostOrDamagedKeyIsReportedAndItsItemsAreKeptAside) {
    for (bool damageKey : {false, true}) {
        SCOPED_TRACE(damageKey ? "damaged key" : "missing key");
        ScratchFolder scratch{inMemory};
        Keychain keychain(scratch.path());
        keychain.save("s", "a", "old");
        std::string items = base::readTextFile(keychain.folder() / "items.json");
        // Five bytes where 32 are needed, so readKey rejects the file by its size. The other pass
        // has no key file, for which readKey gives null.
        if (damageKey) base::writeFileAtomically(keychain.folder() / "key", std::string_view("short"), {.mode = 0600});
        else fs::remove(keychain.folder() / "key");

        EXPECT_EQ(reasonOf([&] { keychain.read("s", "a"); }), KeychainError::Reason::undecryptable);
        // Listing needs names alone, so it works without a usable key.
        EXPECT_EQ(keychain.accounts("s"), std::vector<std::string>{"a"});

        // A new key cannot open values sealed with the lost one, so the old items must be moved
        // aside together with any damaged key before this item is stored.
        keychain.save("s", "b", "new");
        EXPECT_EQ(keychain.read("s", "b"), bytes("new"));
        EXPECT_EQ(keychain.accounts("s"), std::vector<std::string>{"b"});
        std::vector<fs::path> asideItems = damagedCopies(keychain.folder(), "items");
        ASSERT_EQ(asideItems.size(), 1u);
        EXPECT_EQ(base::readTextFile(asideItems[0]), items);
        // A missing key leaves no file to move, so a copy is expected in the damaged pass alone.
        EXPECT_EQ(damagedCopies(keychain.folder(), "key").size(), damageKey ? 1u : 0u);
        EXPECT_EQ(fs::file_size(keychain.folder() / "key"), 32u);
    }
}

TEST(Keychain, AFileOfANewerVersionIsNeverReplaced) {
    ScratchFolder scratch{inMemory};
    Keychain keychain(scratch.path());
    keychain.save("s", "a", "v");
    // An empty list in the known form leaves the version number as the one reason to refuse this
    // file.
    std::string newer = "{\"version\":2,\"items\":[]}";
    base::writeFileAtomically(keychain.folder() / "items.json", newer);
    EXPECT_EQ(reasonOf([&] { keychain.read("s", "a"); }), KeychainError::Reason::unsupported);
    EXPECT_EQ(reasonOf([&] { keychain.save("s", "b", "w"); }), KeychainError::Reason::unsupported);
    EXPECT_EQ(base::readTextFile(keychain.folder() / "items.json"), newer);
    // Unlike a damaged file, this one is not even renamed, so a build that knows the format still
    // finds it in place.
    EXPECT_TRUE(damagedCopies(keychain.folder(), "items").empty());
}

// Reading takes its lock through a read-only descriptor, or goes without one where the lock file
// cannot even be made: no writer can change the items there.
TEST(Keychain, ReadsOnAReadOnlyFileSystem) {
    for (bool lockFileMade : {true, false}) {
        SCOPED_TRACE(lockFileMade ? "lock file made" : "no lock file yet");
        ScratchFolder scratch(inMemory);
        // Declared after scratch and therefore destroyed before it, at the end of each pass.
        vexo::testing::TestMounts mounts;
        Keychain keychain(scratch.path());
        keychain.save("feeds", "ana", "s3cret");
        // The save above made the lock file. Removing it while the folder is still writable leaves
        // readers to find it missing on a read-only file system.
        if (!lockFileMade) fs::remove(keychain.folder() / "lock");
        // Where the mount cannot be made, the whole test is skipped with the reason given.
        if (auto why = mounts.readOnly(scratch.path())) GTEST_SKIP() << *why;

        EXPECT_EQ(keychain.read("feeds", "ana"), bytes("s3cret"));
        EXPECT_EQ(keychain.accounts("feeds"), std::vector<std::string>{"ana"});
        // Writing takes an exclusive lock, which opens the lock file for writing and has no way to
        // go on without it, so both passes end in an error.
        EXPECT_EQ(reasonOf([&] { keychain.save("feeds", "bo", "other"); }), KeychainError::Reason::unreadable);
        EXPECT_EQ(fs::exists(keychain.folder() / "lock"), lockFileMade);
    }
}

// Each writer uses its own Keychain object and its own account names, such as "process2-2". Two
// overlapping read-modify-write rounds would therefore lose an item and lower the final count.
TEST(Keychain, ConcurrentWritersFromThreadsAndProcessesLoseNothing) {
    ScratchFolder scratch{inMemory};
    constexpr int kWriters = 3;
    constexpr int kItemsEach = 3;
    auto write = [&](const std::string& who) {
        Keychain keychain(scratch.path());
        for (int i = 0; i < kItemsEach; ++i) keychain.save("shared", who + "-" + std::to_string(i), who);
    };

    std::vector<pid_t> children;
    // The children are forked before any of the test's threads start, because a forked child keeps
    // just the calling thread and could inherit locks held by the others.
    for (int p = 0; p < kWriters; ++p) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int status = 0;
            // Nothing may unwind out of the child into its copy of the test. A failure becomes
            // exit status 1, and _exit skips the destructors and exit handlers inherited from the
            // parent.
            try {
                write("process" + std::to_string(p));
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        children.push_back(child);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriters; ++t) threads.emplace_back(write, "thread" + std::to_string(t));
    // The threads use scratch through a reference in the lambda, so they must finish before the
    // test returns.
    for (std::thread& thread : threads) thread.join();
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Checks for a normal exit first, since the exit status has no meaning for a child killed
        // by a signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    Keychain keychain(scratch.path());
    // Three processes and three threads with three items each give 2 * 3 * 3 = 18.
    EXPECT_EQ(keychain.accounts("shared").size(), static_cast<std::size_t>(2 * kWriters * kItemsEach));
    EXPECT_EQ(keychain.read("shared", "process2-2"), bytes("process2"));
    EXPECT_EQ(keychain.read("shared", "thread0-0"), bytes("thread0"));
    EXPECT_TRUE(damagedCopies(keychain.folder(), "items").empty());
    // Several writers may find no key at the start. Readable values and no key set aside show that
    // they settled on a single one.
    EXPECT_TRUE(damagedCopies(keychain.folder(), "key").empty());
}

}  // namespace
}  // namespace vexo::keychain
