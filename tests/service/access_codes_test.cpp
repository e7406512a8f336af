// Access codes: the factory codes for each use, hashed replacements, damaged lines, and the
// settings file as the program reads and writes it.
#include "app/settings.h"
#include "common/ini_file.h"
#include "service/access_codes.h"

#include <gtest/gtest.h>

namespace {
// The iteration count is written into each hash line, so the lines made here carry 1000.
constexpr int kFastIterations = 1000;  // a stored line may ask for few; tests stay quick

TEST(AccessCodes, FactoryCodesOpenTheirUsesOnly)
{
    struct Case {
        int code;
        bool service, configFile;
    };
    // 462 opens both uses and 38625 only the config file. Values outside 0..65535 are refused
    // rather than folded into that range, so 462 + 65536 does not pass as 462.
    const Case cases[] = {
        {462, true, true},
        {38625, false, true},
        {0, false, false},
        {463, false, false},
        {65535, false, false},
        {-462, false, false},
        {462 + 65536, false, false},
    };
    // A default AccessCodeSettings holds no stored lines, so only the factory codes apply.
    const AccessCodeSettings factory;
    for (const Case &c : cases) {
        EXPECT_EQ(accessCodeAccepted(factory, AccessUse::kService, c.code), c.service) << c.code;
        EXPECT_EQ(accessCodeAccepted(factory, AccessUse::ConfigFile, c.code), c.configFile) << c.code;
    }
}

TEST(AccessCodes, AHashReplacesTheFactoryCode)
{
    AccessCodeSettings s;
    // A stored service hash also opens the config file, and it takes the factory 462 out of both
    // uses.
    s.service = hashAccessCode(1234, kFastIterations);
    EXPECT_TRUE(isAccessCodeHash(s.service));
    EXPECT_TRUE(accessCodeAccepted(s, AccessUse::kService, 1234));
    EXPECT_TRUE(accessCodeAccepted(s, AccessUse::ConfigFile, 1234));
    EXPECT_FALSE(accessCodeAccepted(s, AccessUse::kService, 462)) << "the plain factory code is refused now";
    EXPECT_FALSE(accessCodeAccepted(s, AccessUse::ConfigFile, 462));
    EXPECT_TRUE(accessCodeAccepted(s, AccessUse::ConfigFile, 38625))
        << "the other code keeps its factory value";
    EXPECT_FALSE(accessCodeAccepted(s, AccessUse::kService, 1235));

    // Once the config file has its own hash, 777 opens only that use, and 38625 stops working
    // there.
    s.configFile = hashAccessCode(777, kFastIterations);
    EXPECT_TRUE(accessCodeAccepted(s, AccessUse::ConfigFile, 777));
    EXPECT_FALSE(accessCodeAccepted(s, AccessUse::kService, 777));
    EXPECT_FALSE(accessCodeAccepted(s, AccessUse::ConfigFile, 38625));
}

TEST(AccessCodes, EachHashHasItsOwnSaltAndNoTraceOfTheCode)
{
    const QString a = hashAccessCode(4321, kFastIterations);
    const QString b = hashAccessCode(4321, kFastIterations);
    // Two hashes of the same code differ, so each line carries its own salt. Both lines still
    // match 4321 with 0 as the second argument.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QStringLiteral("pbkdf2-sha256$1000$"))) << a.toStdString();
    EXPECT_TRUE(storedCodeMatches(a, 0, 4321));
    EXPECT_TRUE(storedCodeMatches(b, 0, 4321));
    // No "$4321" appears in the line, so the code itself is not stored.
    EXPECT_FALSE(a.contains(QStringLiteral("$4321")));
}

TEST(AccessCodes, DamagedOrPlainLinesLockInsteadOfOpening)
{
    const QString good = hashAccessCode(462, kFastIterations);
    QString flipped = good;
    flipped[flipped.size() - 2] =
        flipped[flipped.size() - 2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    // The line format is scheme$iterations$salt$hash. Section 2 onward is salt$hash and section 3
    // is the hash alone, which lets each entry swap one field of a good line.
    const QString lines[] = {
        QStringLiteral("462"),  // a code in clear is not a hash line
        QStringLiteral("pbkdf2-sha256$1000$c2FsdHNhbHQ"),
        QStringLiteral("pbkdf2-sha1$1000$c2FsdHNhbHQ$") + good.section(QLatin1Char('$'), 3),
        QStringLiteral("pbkdf2-sha256$10$") + good.section(QLatin1Char('$'), 2),        // too cheap
        QStringLiteral("pbkdf2-sha256$99999999$") + good.section(QLatin1Char('$'), 2),  // too dear
        QStringLiteral("pbkdf2-sha256$1000$!!!!$") + good.section(QLatin1Char('$'), 3),
        flipped,
    };
    // Even with 462 as both the second argument and the typed code, every damaged line refuses it:
    // a non-empty bad line locks the use instead of falling back to the factory code.
    for (const QString &line : lines) {
        EXPECT_FALSE(storedCodeMatches(line, 462, 462)) << line.toStdString();
        AccessCodeSettings s;
        s.service = line;
        EXPECT_FALSE(accessCodeAccepted(s, AccessUse::kService, 462)) << line.toStdString();
    }
    EXPECT_TRUE(storedCodeMatches(good, 0, 462));
}

TEST(AccessCodes, TypedCodes)
{
    struct Case {
        const char *text;
        bool ok;
        int code;
    };
    // Only plain decimal digits from 0 to 65535 parse, and leading zeros are allowed. Signs,
    // letters, exponents and the empty string fail.
    const Case cases[] = {{"462", true, 462}, {"0", true, 0}, {"65535", true, 65535}, {"00462", true, 462},
        {"65536", false, 0}, {"-1", false, 0}, {"", false, 0}, {"4a", false, 0}, {"1e3", false, 0}};
    for (const Case &c : cases) {
        // -7 is checked only on success, so what a failed parse leaves in code is not tested.
        int code = -7;
        EXPECT_EQ(parseAccessCode(QString::fromLatin1(c.text), &code), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(code, c.code) << c.text;
        }
    }
    EXPECT_TRUE(constantTimeEqual("abc", "abc"));
    EXPECT_FALSE(constantTimeEqual("abc", "abd"));
    // Strings of different lengths compare unequal.
    EXPECT_FALSE(constantTimeEqual("abc", "ab"));
}

TEST(AccessCodes, SettingsFileLinesAreReadAndNeverWritten)
{
    const QString line = hashAccessCode(2024, kFastIterations);
    IniFile ini;
    // The settings text uses CRLF line ends and an [Access Codes] section with one key.
    ini.parse(QStringLiteral("[Access Codes]\r\nServiceAccessCode=") + line + QStringLiteral("\r\n"));
    const AppSettings s = readAppSettings(ini);
    EXPECT_EQ(s.ServiceAccessCode, line);
    EXPECT_TRUE(s.ConfigFileAccessCode.isEmpty());
    IniFile out;
    // Writing into a fresh file adds no access code, and writing into the file that already held
    // one leaves its line untouched.
    writeAppSettings(out, s);
    EXPECT_TRUE(out.readString(kAccessCodesSection, kServiceCodeKey, QString()).isEmpty())
        << "the program never writes an access code";
    writeAppSettings(ini, s);
    EXPECT_EQ(ini.readString(kAccessCodesSection, kServiceCodeKey, QString()), line)
        << "the line stays as it was";
}
}  // namespace
