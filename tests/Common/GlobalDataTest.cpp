/*
 * Checks the process-wide player state: who holds the main role, the bounded account text, and the
 * account values that outlast a restart. The role tests watch reference counts while roles are
 * set, replaced and freed, and step first so that the autorelease pool no longer counts. They end
 * with freeMainRole(), because the role is static and would otherwise reach the next test. The
 * storage test works in temporary roots and compares what the getters return with the raw settings
 * file.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Util/velmora_mem.h"
#include "eng/Headless.h"
#include "eng/TempRoots.h"
#include "eng/UserDefault.h"

namespace {

// The points are left uninitialised. That is enough here, as the role is stopped before a step
// could walk it along them.
velmoraPointSt* path(int n) { return static_cast<velmoraPointSt*>(VELMORA_MALLOC(n * sizeof(velmoraPointSt))); }

TEST(GlobalData, StartsWithoutRoleAndWithDefaultVoiceLimits) {
    EXPECT_EQ(GlobalData::getMainRole(), nullptr);
    EXPECT_EQ(GlobalData::getMaxSpeechTime(), 5);
    EXPECT_EQ(GlobalData::getSpeechVolumePercent(), 0);
    EXPECT_FALSE(GlobalData::isNewPlayerEnter());
}

TEST(GlobalData, MainRoleHoldsExactlyOneReference) {
    eng::RefPtr<VelmoraRole> first(new VelmoraRole);
    eng::RefPtr<VelmoraRole> second(new VelmoraRole);
    // A new role also counts a reference of the pool. Without this step the exact counts below
    // would be one too high.
    eng::headless::step();  // only our references remain
    ASSERT_EQ(first->getReferenceCount(), 1u);

    GlobalData::setMainRole(first.get());
    EXPECT_EQ(first->getReferenceCount(), 2u);

    // The role must be walking when it is replaced, or the check that replacing stops it would
    // pass for nothing.
    first->move(2, path(2));
    GlobalData::setMainRole(second.get());
    EXPECT_FALSE(first->isMoving()) << "the replaced role stops walking";
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(second->getReferenceCount(), 2u);
    EXPECT_EQ(GlobalData::getMainRole(), second.get());

    GlobalData::freeMainRole();
    EXPECT_EQ(GlobalData::getMainRole(), nullptr);
    EXPECT_EQ(second->getReferenceCount(), 1u);
    GlobalData::freeMainRole();  // nothing held: nothing happens
}

TEST(GlobalData, SettingTheOnlyReferenceAgainDoesNotFreeIt) {
    auto* role = new VelmoraRole;
    // The role is handed over before the step; with the pool as its only holder, the step would
    // destroy it.
    GlobalData::setMainRole(role);
    eng::headless::step();  // the pool drops its reference: GlobalData holds the only one
    ASSERT_EQ(role->getReferenceCount(), 1u);
    GlobalData::setMainRole(role);  // releasing first would free it here
    EXPECT_EQ(GlobalData::getMainRole(), role);
    EXPECT_EQ(role->getReferenceCount(), 1u);
    GlobalData::freeMainRole();
}

TEST(GlobalData, AccountIsCutTo1023Bytes) {
    // 2000 bytes go in and the first 1023 come back. A null account is accepted and reads as the
    // empty string.
    GlobalData::setAccount(std::string(2000, 'a').c_str());
    EXPECT_EQ(std::string(GlobalData::getAccount()), std::string(1023, 'a'));
    GlobalData::setAccount(nullptr);
    EXPECT_STREQ(GlobalData::getAccount(), "");
}

TEST(GlobalData, StoredAccountSurvivesARestartAndThePasswordNeverReachesTheSettingsFile) {
    // Must come before the first settings access, so that the getters start out empty and the
    // writes land in a temporary directory.
    eng::TempRoots roots;
    EXPECT_EQ(GlobalData::getLocalAccountName(), "");
    EXPECT_EQ(GlobalData::getLocalAccount(), "");
    EXPECT_EQ(GlobalData::getLocalAccountPwd(), "");
    GlobalData::setLocalAccountName("traveller");
    GlobalData::setLocalAccount("u-1234");
    GlobalData::setLocalAccountPwd("secret-pw");
    EXPECT_EQ(GlobalData::getLocalAccountPwd(), "secret-pw") << "the protected store keeps it for this run";

    // The restart separates what was written to disk from what was only held for the run.
    eng::TempRoots::restart();
    EXPECT_EQ(GlobalData::getLocalAccountName(), "traveller");
    EXPECT_EQ(GlobalData::getLocalAccount(), "u-1234");
    EXPECT_EQ(GlobalData::getLocalAccountPwd(), "") << "no persistent secure store yet: the password is not kept";
    std::optional<std::string> file = roots.readFile(roots.writablePath() + eng::UserDefault::kFileName);
    ASSERT_TRUE(file.has_value());
    // Finding the account proves that the file was really written; without it, the missing
    // password below would prove little. The key's name must be absent too, not just its value.
    EXPECT_NE(file->find("u-1234"), std::string::npos);
    EXPECT_EQ(file->find("secret-pw"), std::string::npos);
    EXPECT_EQ(file->find(GlobalData::kAccountPwdKey), std::string::npos);
}

} // namespace
