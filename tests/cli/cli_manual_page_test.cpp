// The manual page of ktzrpn-cli (docs/man/ktzrpn-cli.1.scd) describes every action of the table
// with its own options, and names no option the program does not take: an action or option
// added without its entry, or one removed while the page still names it, fails here.
#include "cli/cli_actions.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QString manualPage()
{
    QFile file(QStringLiteral(KTZRPN_CLI_MANUAL));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

TEST(CliManualPage, DescribesEveryActionAndItsOptions)
{
    const QString page = manualPage();
    ASSERT_FALSE(page.isEmpty()) << KTZRPN_CLI_MANUAL;
    const QString actions =
        page.section(QStringLiteral("\n# ACTIONS\n"), 1).section(QStringLiteral("\n# "), 0, 0);
    ASSERT_FALSE(actions.isEmpty());
    for (const CliAction &a : cliActions()) {
        const QString name = QRegularExpression::escape(QString::fromLatin1(a.name));
        EXPECT_TRUE(
            actions.contains(QRegularExpression(QStringLiteral("(^|\n)\\*") + name + QStringLiteral("[* ]"))))
            << "no entry for " << a.name;
        for (const CliOwnOption &opt : ownOptionsOf(a))
            EXPECT_TRUE(actions.contains(QStringLiteral("*--") + opt.name + QLatin1Char('*')))
                << a.name << ": no --" << opt.name.toStdString();
    }
}

TEST(CliManualPage, NamesOnlyOptionsTheProgramTakes)
{
    const QString page = manualPage();
    ASSERT_FALSE(page.isEmpty()) << KTZRPN_CLI_MANUAL;
    QStringList known {QStringLiteral("completion")};
    for (const CliGlobalOption &g : cliGlobalOptions()) known << QLatin1String(g.name);
    for (const CliAction &a : cliActions())
        for (const CliOwnOption &opt : ownOptionsOf(a)) known << opt.name;
    // Every option the page sets in bold, as in "*--station* _NAME_".
    static const QRegularExpression named(QStringLiteral("\\*--([a-z][a-z0-9-]*)\\*"));
    int seen = 0;
    for (const QRegularExpressionMatch &m : named.globalMatch(page)) {
        ++seen;
        EXPECT_TRUE(known.contains(m.captured(1))) << "the page names --" << m.captured(1).toStdString();
    }
    EXPECT_GT(seen, 0);
}

}  // namespace
