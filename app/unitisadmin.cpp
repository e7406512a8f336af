/*
 * Decides whether the current user counts as an administrator. The ORB_KTZRPN_ADMIN override is
 * tried first. Otherwise a one-time check looks at the user ids and at the names of the effective
 * and supplementary groups, matched against a fixed list.
 */
#include "app/unitisadmin.h"

#include <QByteArray>
#include <QtGlobal>

#include <grp.h>
#include <unistd.h>

#include <cstring>
#include <vector>

bool isAdministratorsGroup(const char *name)
{
    if (!name) return false;
    for (const char *admins : {"sudo", "wheel", "admin", kProgramGroup})
        if (std::strcmp(name, admins) == 0) return true;
    return false;
}

namespace {
bool isAdminGroup(gid_t gid)
{
    const group *g = getgrgid(gid);
    return g && isAdministratorsGroup(g->gr_name);
}

bool lookUp()
{
    // A uid of 0, effective or real, is enough.
    if (geteuid() == 0 || getuid() == 0) return true;
    if (isAdminGroup(getegid())) return true;
    const int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    // The second call may return fewer groups than the first, so only the returned count is
    // scanned.
    const int got = getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (isAdminGroup(groups[static_cast<size_t>(i)])) return true;
    return false;
}
}  // namespace

bool isUserInAdminGroup()
{
    // Looked up on the first call only.
    static const bool answer = lookUp();
    return answer;
}

bool IsUserAnAdmin()
{
    // The value is trimmed, so "1\n" forces true. Any value other than "1" or "0" falls back to
    // the system's answer.
    const QByteArray forced = qgetenv("ORB_KTZRPN_ADMIN").trimmed();
    if (forced == "1") return true;
    if (forced == "0") return false;
    return isUserInAdminGroup();
}
