// The manual page of ktzrpn-cli (docs/man/ktzrpn-cli.1.scd) describes every action of the table
// with its own options: an action or option added without its entry fails here.
#include "cli/cli_actions.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(CliManualPage, DescribesEveryActionAndItsOptions)
{
    QFile file(QStringLiteral(KTZRPN_CLI_MANUAL));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << KTZRPN_CLI_MANUAL;
    const QString page = QString::fromUtf8(file.readAll());
    const QString actions =
        page.section(QStringLiteral("\n# ACTIONS\n"), 1).section(QStringLiteral("\n# "), 0, 0);
    ASSERT_FALSE(actions.isEmpty());
    for (const CliAction &a : cliActions()) {
        const QString name = QRegularExpression::escape(QString::fromLatin1(a.name));
        EXPECT_TRUE(
            actions.contains(QRegularExpression(QStringLiteral("(^|\n)\\*") + name + QStringLiteral("[* ]"))))
            << "no entry for " << a.name;
        for (QString option : QString::fromLatin1(a.options).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            option.remove(QLatin1Char('='));
            EXPECT_TRUE(actions.contains(QLatin1Char('*') + option + QLatin1Char('*')))
                << a.name << ": no " << option.toStdString();
        }
    }
}

}  // namespace
