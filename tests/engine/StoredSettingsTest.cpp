// Stored settings survive a restart, bad files are kept aside, secrets never reach a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "eng/Log.h"
#include "eng/ProtectedStore.h"
#include "eng/TempRoots.h"
#include "eng/UserDefault.h"

using namespace eng;

namespace {
// Fetches the instance on each call, so no test carries a settings pointer across
// TempRoots::restart().
UserDefault* settings() { return UserDefault::getInstance(); }
} // namespace

TEST(UserDefault, ValuesSurviveARestart) {
    TempRoots roots;
    EXPECT_EQ(settings()->getStringForKey("velmora_account_name_key"), "");
    EXPECT_EQ(settings()->getStringForKey("velmora_account_key", "none"), "none");
    EXPECT_EQ(settings()->getIntegerForKey("volume", 80), 80);

    settings()->setStringForKey("velmora_account_name_key", "玩家一");
    settings()->setStringForKey("velmora_account_key", "acc-42");
    // The explicit length of 5 keeps the embedded NUL; without it the string would end after "a".
    settings()->setStringForKey("odd", std::string("a\0\"b\n", 5));
    settings()->setIntegerForKey("volume", -3);
    // No flush: every change is already on storage.
    TempRoots::restart();

    EXPECT_EQ(settings()->getStringForKey("velmora_account_name_key"), "玩家一");
    EXPECT_EQ(settings()->getStringForKey("velmora_account_key"), "acc-42");
    EXPECT_EQ(settings()->getStringForKey("odd"), std::string("a\0\"b\n", 5));
    // The fallback differs from the stored number, so a value lost in the restart would show up as
    // 80.
    EXPECT_EQ(settings()->getIntegerForKey("volume", 80), -3);
    EXPECT_EQ(settings()->getStringForKey("volume"), "-3");
    EXPECT_EQ(settings()->getFilePath(), roots.writablePath() + UserDefault::kFileName);
}

TEST(UserDefault, IntegerOfNonNumericTextIsTheDefault) {
    TempRoots roots;
    // The whole text must be a number that fits an int: a trailing letter, a leading space, a
    // fraction, empty text or too large a value gives the default. No valid case equals 5, so a
    // fallback can't pass for a parsed value.
    const std::pair<const char*, int> cases[] = {{"12", 12}, {"-7", -7}, {"12a", 5}, {"", 5}, {" 1", 5},
                                                 {"99999999999", 5}, {"1.5", 5}};
    for (const auto& [text, expect] : cases) {
        settings()->setStringForKey("k", text);
        EXPECT_EQ(settings()->getIntegerForKey("k", 5), expect) << text;
    }
}

TEST(UserDefault, UnreadableFileIsKeptAsideAndTheStoreStartsOver) {
    const struct {
        const char* name;
        std::string contents;
        // Entries that must still be readable after the load. Only the last case has one: "b"
        // holds a string, while the number and the array beside it are what make that file count
        // as bad.
        std::map<std::string, std::string> kept;
    } cases[] = {
        {"not JSON", "{\"velmora_account_key\": \"ab", {}},
        {"not an object", "[\"a\", \"b\"]", {}},
        {"empty file", "", {}},
        {"some values not strings", R"({"a":1,"b":"x","c":[true]})", {{"b", "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoots roots;
        std::string file = roots.writeFile(std::string("data/") + UserDefault::kFileName, c.contents);
        // Capture has to start before settings() is called, because the line about the bad file is
        // expected as soon as that call returns.
        LogCapture log;
        UserDefault* s = settings();
        EXPECT_EQ(log.count("UserDefault: " + file), 1u);
        EXPECT_EQ(roots.readFile(file + ".bad"), c.contents) << "the file is never lost";
        for (const auto& [k, v] : c.kept) EXPECT_EQ(s->getStringForKey(k), v);
        // In the first case the text breaks off inside this very value, and the fragment "ab" must
        // not come back as an account.
        EXPECT_EQ(s->getStringForKey("velmora_account_key"), "");

        s->setStringForKey("velmora_account_key", "fresh");
        TempRoots::restart();
        log.clear();
        EXPECT_EQ(settings()->getStringForKey("velmora_account_key"), "fresh");
        EXPECT_EQ(log.lines().size(), 0u) << "the rewritten file reads cleanly";
    }
}

TEST(UserDefault, FailedWriteIsLoggedAndValuesStayInMemory) {
    TempRoots roots;
    std::filesystem::remove_all(roots.writablePath());
    // Built directly rather than through getInstance(), so its path can name a directory that does
    // not exist and the write must fail.
    UserDefault s(roots.root() + "missing-dir/" + UserDefault::kFileName);
    LogCapture log;
    s.setStringForKey("k", "v");
    EXPECT_TRUE(log.contains("UserDefault: cannot write"));
    EXPECT_EQ(s.getStringForKey("k"), "v");
    EXPECT_FALSE(s.flush());
}

namespace {
// A keyring stand-in that persists across restarts, as the desktop one will.
struct FakeKeyring : ProtectedStoreBackend {
    // Borrowed, not owned: the map belongs to the test, so its entries do not depend on the life
    // of this object.
    std::map<std::string, std::string>* vault;
    explicit FakeKeyring(std::map<std::string, std::string>* v) : vault(v) {}
    bool store(const std::string& k, const std::string& v) override { (*vault)[k] = v; return true; }
    std::optional<std::string> load(const std::string& k) const override {
        auto it = vault->find(k);
        if (it == vault->end()) return std::nullopt;
        return it->second;
    }
    bool isPersistent() const override { return true; }
};

// Compares raw bytes file by file and stops at the first hit. Text stored in an escaped form would
// not match.
bool anyFileHolds(const std::string& dir, const std::string& needle) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (body.find(needle) != std::string::npos) return true;
    }
    return false;
}
} // namespace

TEST(ProtectedStore, PasswordNeverReachesASettingsFile) {
    TempRoots roots;
    const std::string pwd = "s3cr3t-密码";
    settings()->setStringForKey("velmora_account_name_key", "player");
    ProtectedStore::getInstance()->setString("velmora_account_pwd_key", pwd);
    // Another settings change and a flush after the password is set give a leaked password the
    // chance to reach the file before the search.
    settings()->setStringForKey("velmora_account_key", "acc");
    settings()->flush();
    EXPECT_EQ(ProtectedStore::getInstance()->getString("velmora_account_pwd_key"), pwd);
    EXPECT_FALSE(settings()->hasKey("velmora_account_pwd_key"));
    EXPECT_FALSE(anyFileHolds(roots.root(), pwd));
    // Searching for the ASCII part alone also catches a file that wrote the non-ASCII characters
    // as escapes.
    EXPECT_FALSE(anyFileHolds(roots.root(), "s3cr3t"));
    EXPECT_TRUE(anyFileHolds(roots.root(), "player")) << "the search itself works";
}

TEST(ProtectedStore, DefaultBackendKeepsSecretsForThisRunOnlyAndSaysSoOnce) {
    TempRoots roots;
    LogCapture log;
    ProtectedStore* store = ProtectedStore::getInstance();
    // The store is shared by the tests, so a backend plugged in by another one would otherwise
    // decide these results.
    store->setBackend(ProtectedStore::makeMemoryBackend());  // as at process start
    EXPECT_FALSE(store->isPersistent());
    EXPECT_EQ(store->getString("velmora_account_pwd_key"), "");
    EXPECT_TRUE(store->setString("velmora_account_pwd_key", "one"));
    // The second write must replace the first value without logging the notice again, hence the
    // count of 1 below.
    EXPECT_TRUE(store->setString("velmora_account_pwd_key", "two"));
    EXPECT_EQ(store->getString("velmora_account_pwd_key"), "two");
    EXPECT_EQ(log.count("ProtectedStore: no secure storage"), 1u);
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("two"), std::string::npos) << line;

    TempRoots::restart();
    EXPECT_EQ(store->getString("velmora_account_pwd_key"), "") << "not persisted";
}

TEST(ProtectedStore, PluggedBackendIsUsedAcrossRestarts) {
    TempRoots roots;
    std::map<std::string, std::string> vault;
    ProtectedStore* store = ProtectedStore::getInstance();
    // The store takes over the backend object, but the vault stays with the test, which can then
    // check directly what was written under the key.
    store->setBackend(std::make_unique<FakeKeyring>(&vault));
    store->setString("velmora_account_pwd_key", "pw");
    TempRoots::restart();
    EXPECT_EQ(store->getString("velmora_account_pwd_key"), "pw");
    EXPECT_TRUE(store->isPersistent());
    EXPECT_EQ(vault.at("velmora_account_pwd_key"), "pw");
}
