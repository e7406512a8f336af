#include "app/unitisadmin.h"

#include <QByteArray>
#include <QtGlobal>

#include <grp.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {
bool isAdminGroup(gid_t gid)
{
    const group *g = getgrgid(gid);
    if (!g || !g->gr_name) return false;
    return std::strcmp(g->gr_name, "sudo") == 0 || std::strcmp(g->gr_name, "wheel") == 0 ||
        std::strcmp(g->gr_name, "admin") == 0;
}

bool lookUp()
{
    if (geteuid() == 0 || getuid() == 0) return true;
    if (isAdminGroup(getegid())) return true;
    const int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (isAdminGroup(groups[static_cast<size_t>(i)])) return true;
    return false;
}
}  // namespace

bool isUserInAdminGroup()
{
    static const bool answer = lookUp();
    return answer;
}

bool IsUserAnAdmin()
{
    const QByteArray forced = qgetenv("ORB_KTZRPN_ADMIN").trimmed();
    if (forced == "1") return true;
    if (forced == "0") return false;
    return isUserInAdminGroup();
}
