// The administrator test and its override.
#include "app/unitisadmin.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

// An override value of "1" forces true and "0" forces false; any other value, or none, falls back
// to the group membership check.
TEST(IsUserAnAdmin, OverrideForcesEitherAnswerAndIsIgnoredOtherwise)
{
    qputenv("ORB_KTZRPN_ADMIN", "1");
    EXPECT_TRUE(IsUserAnAdmin());
    qputenv("ORB_KTZRPN_ADMIN", "0");
    EXPECT_FALSE(IsUserAnAdmin());
    qputenv("ORB_KTZRPN_ADMIN", "maybe");
    EXPECT_EQ(IsUserAnAdmin(), isUserInAdminGroup());
    qunsetenv("ORB_KTZRPN_ADMIN");
    EXPECT_EQ(IsUserAnAdmin(), isUserInAdminGroup());
}

TEST(IsUserAnAdmin, TheProgramsOwnGroupCountsAsAdministrators)
{
    for (const char *name : {"sudo", "wheel", "admin", "ktzrpn"})
        EXPECT_TRUE(isAdministratorsGroup(name)) << name;
    // A near name such as "ktzrpn2" is rejected, as are an empty string and a null pointer.
    for (const char *name : {"users", "dialout", "ktzrpn2", "", static_cast<const char *>(nullptr)})
        EXPECT_FALSE(isAdministratorsGroup(name)) << (name ? name : "(null)");
}
