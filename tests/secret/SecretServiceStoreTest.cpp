// The desktop protected store against a real Secret Service (run-in-session.sh starts a
// private one), and without any (the bus address points nowhere).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "Common/GlobalData.h"
#include "SecretServiceStore.h"
#include "eng/Log.h"
#include "eng/ProtectedStore.h"
#include "eng/TempRoots.h"
#include "eng/UserDefault.h"

namespace fs = std::filesystem;

namespace {
// Tests only that the variable exists, so even an empty value counts as a session. The two tests
// below skip on opposite answers, so one run exercises just one of them.
bool inSession() { return std::getenv("VELMORA_SECRET_SESSION") != nullptr; }

// Whether any file under dir holds the text.
bool anyFileHolds(const std::string& dir, const std::string& text) {
    // The error_code forms keep a missing or unreadable directory from throwing; a failed step
    // ends the walk or skips the entry.
    std::error_code ec;
    if (dir.empty() || !fs::exists(dir, ec)) return false;
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec || !it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream ss;
        // Reads the whole file into memory, so a match cannot be lost at a block boundary.
        ss << in.rdbuf();
        if (ss.str().find(text) != std::string::npos) return true;
    }
    return false;
}

std::string home() {
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const char* h = std::getenv("HOME");
    return h ? h : "";
}
} // namespace

TEST(SecretService, KeepsThePasswordAcrossARestartAndNeverInPlainText) {
    if (!inSession()) GTEST_SKIP() << "needs the private session of run-in-session.sh";
    eng::TempRoots roots;
    eng::LogCapture log;
    eng::ProtectedStore::getInstance()->setBackend(std::make_unique<host::SecretServiceStore>());
    GlobalData::setLocalAccountName("walker");
    GlobalData::setLocalAccountPwd("pw-Secret-first");
    GlobalData::setLocalAccountPwd("pw-Secret-77");  // replaces, never adds
    // The writes must be finished before isPersistent is asked and before the restart below.
    eng::ProtectedStore::getInstance()->flush();
    EXPECT_TRUE(eng::ProtectedStore::getInstance()->isPersistent());

    eng::TempRoots::restart();
    // A new store object takes the place of the first, so nothing the first one held can answer
    // the reads below.
    eng::ProtectedStore::getInstance()->setBackend(std::make_unique<host::SecretServiceStore>());
    EXPECT_EQ(GlobalData::getLocalAccountName(), "walker");
    EXPECT_EQ(GlobalData::getLocalAccountPwd(), "pw-Secret-77");
    EXPECT_FALSE(log.contains("not available"));

    // Shows that a keyring was written under this home; without it the search on the next line
    // would also pass on an empty directory.
    EXPECT_TRUE(fs::exists(home() + "/.local/share/keyrings")) << "the keyring holds it";
    EXPECT_FALSE(anyFileHolds(home(), "pw-Secret-77")) << "encrypted in the keyring";
    EXPECT_FALSE(anyFileHolds(roots.root(), "pw-Secret-77"));
    // The shared start of both passwords is searched for, so a log line with the replaced one
    // fails too.
    for (const auto& l : log.lines()) EXPECT_EQ(l.find("pw-Secret"), std::string::npos) << l;
    eng::ProtectedStore::getInstance()->setBackend(nullptr);
}

TEST(SecretService, NoServiceKeepsThePasswordForThisRunOnlyAndSaysWhyOnce) {
    if (inSession()) GTEST_SKIP() << "runs where no Secret Service answers";
    eng::TempRoots roots;
    eng::LogCapture log;
    auto store = std::make_unique<host::SecretServiceStore>();
    // Ownership moves to ProtectedStore on the next line; this pointer serves until setBackend
    // replaces the store further down.
    host::SecretServiceStore* raw = store.get();
    eng::ProtectedStore::getInstance()->setBackend(std::move(store));
    GlobalData::setLocalAccountPwd("pw-Secret-5");
    GlobalData::setLocalAccountPwd("pw-Secret-6");
    EXPECT_EQ(GlobalData::getLocalAccountPwd(), "pw-Secret-6");
    raw->flush();  // the failed write's outcome is in
    EXPECT_FALSE(raw->isPersistent());
    // Two passwords were set, yet the message may appear once only.
    EXPECT_EQ(log.count("the Secret Service is not available"), 1u);

    eng::TempRoots::restart();
    eng::ProtectedStore::getInstance()->setBackend(std::make_unique<host::SecretServiceStore>());
    EXPECT_EQ(GlobalData::getLocalAccountPwd(), "") << "not persisted";
    EXPECT_FALSE(anyFileHolds(roots.root(), "pw-Secret-6"));
    for (const auto& l : log.lines()) EXPECT_EQ(l.find("pw-Secret"), std::string::npos) << l;
    // The ProtectedStore singleton outlives the test, so the test's backend is taken out again.
    eng::ProtectedStore::getInstance()->setBackend(nullptr);
}
