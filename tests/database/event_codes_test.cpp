/*
 * Tests importing event-code texts from CSV files and loading them back, on both database
 * backends. Files are written into the fixture's directory. The tests cover UTF-8 with a BOM,
 * Windows-1251, comments, quoting and CR, LF or CRLF line ends; whole bad files are refused with
 * the failing line number and the table left unchanged. They also refuse special and oversized
 * files and check the simulator's shipped table.
 */
#include "tests/support/db_backends.h"

#include "common/cp1251.h"
#include "database/event_codes.h"
#include "sim/journals.h"

#include <QFile>

#include <sys/stat.h>

namespace {

class EventCodes : public DbBackendTest
{
protected:
    // Writes the bytes raw with no conversion and returns the full path. A failed open is reported
    // through EXPECT and the test goes on.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
};

}  // namespace

// Shows that spaces around the code and the text are trimmed, that a semicolon after the first
// stays in the text, and that doubled quotes inside quotes become one.
TEST_P(EventCodes, ImportsUtf8WithCommentsQuotesAndCrLf)
{
    const QString file = write("codes.csv",
        "\xEF\xBB\xBF# код;текст\r\n"
        "1;Включение питания\r\n"
        "\r\n"
        "  2 ; Отказ датчика температуры масла; привод 1 \r\n"
        "3;\"Текст \"\"в кавычках\"\"\"\r\n");
    const auto r = importEventCodesCsv(db, file);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.imported, 3);
    const auto codes = loadEventCodes(db);
    EXPECT_EQ(codes.size(), 3);
    EXPECT_EQ(codes.value(1), "Включение питания");
    EXPECT_EQ(codes.value(2), "Отказ датчика температуры масла; привод 1");
    EXPECT_EQ(codes.value(3), "Текст \"в кавычках\"");
}

TEST_P(EventCodes, ImportsWindows1251AndReplacesKnownCodes)
{
    ASSERT_TRUE(importEventCodesCsv(db, write("a.csv", "5;старый\n6;останется\n")).ok);
    // The second import replaces code 5 and leaves code 6, so an import merges into the table
    // rather than replacing it.
    const auto r = importEventCodesCsv(db, write("b.csv", toCp1251("5;Новый текст\n")));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const auto codes = loadEventCodes(db);
    EXPECT_EQ(codes.value(5), "Новый текст");
    EXPECT_EQ(codes.value(6), "останется");
}

TEST_P(EventCodes, BadFilesAreRefusedWholeWithTheLine)
{
    ASSERT_TRUE(importEventCodesCsv(db, write("ok.csv", "9;есть\n")).ok);
    const struct {
        const char *content;
        int line;
    } bad[] = {
        {"1;a\n2 нет разделителя\n", 2},
        {"x;a\n", 1},
        {"-1;a\n", 1},
        {"70000;a\n", 1},
        {"1;a\n1;b\n", 2},
        {"1;\n", 1},
        {"# only a comment\n\n", 0},
        {"", 0},
    };
    for (const auto &c : bad) {
        const auto r = importEventCodesCsv(db, write("bad.csv", c.content));
        EXPECT_FALSE(r.ok) << c.content;
        EXPECT_EQ(r.line, c.line) << c.content;
        EXPECT_FALSE(r.error.isEmpty());
    }
    const auto tooLong = importEventCodesCsv(db, write("long.csv", "4;" + QByteArray(121, 'a') + "\n"));
    EXPECT_FALSE(tooLong.ok);
    // A NUL in a text: the server would refuse it and SQLite keep it; refused alike, by its line.
    const char nul[] = "1;a\n2;b\0c\n";
    const auto withNul = importEventCodesCsv(db, write("nul.csv", QByteArray(nul, sizeof nul - 1)));
    EXPECT_FALSE(withNul.ok);
    EXPECT_EQ(withNul.line, 2);
    EXPECT_TRUE(withNul.error.contains("NUL")) << withNul.error.toStdString();
    EXPECT_FALSE(importEventCodesCsv(db, path("missing.csv")).ok);
    // Nothing of the refused files reached the table.
    EXPECT_EQ(loadEventCodes(db).keys(), QList<int> {9});
}

// On a connection never opened, loading returns an empty map and sets the error, and importing
// fails.
TEST(EventCodesClosed, ClosedDatabaseIsReported)
{
    DatabaseConnection db;
    QString error;
    EXPECT_TRUE(loadEventCodes(db, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(importEventCodesCsv(db, "/nonexistent").ok);
}

TEST_P(EventCodes, CrOnlyAndMixedLineEndsImportEveryCode)
{
    const struct {
        const char *content;
        int codes;
    } files[] = {
        {"1;a\r2;b\r\r3;c", 3},
        {"1;a\r\n2;b\r3;c\n4;d\r\n", 4},
        {"# codes\r1;a\r", 1},
    };
    for (const auto &f : files) {
        const auto r = importEventCodesCsv(db, write("ends.csv", f.content));
        ASSERT_TRUE(r.ok) << f.content << ": " << r.error.toStdString();
        EXPECT_EQ(r.imported, f.codes) << f.content;
    }
    EXPECT_EQ(loadEventCodes(db).value(2), "b");
    EXPECT_EQ(loadEventCodes(db).value(4), "d");
    // Lines are counted at CR as well.
    const auto bad = importEventCodesCsv(db, write("bad.csv", "1;a\r\rx;b\r"));
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.line, 3);
}

TEST_P(EventCodes, DevicesFifosAndOversizedFilesAreRefusedAndTheTableKept)
{
    ASSERT_TRUE(importEventCodesCsv(db, write("ok.csv", "9;есть\n")).ok);
    const QString fifo = path("codes.fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = path("big.csv");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1;a\n");
        // resize() extends the file to 5 MiB without writing the data, and the import must refuse
        // it by its size.
        ASSERT_TRUE(f.resize(5 * 1024 * 1024));  // sparse, far over the bound
    }
    const QString linkToZero = path("zero.csv");
    ASSERT_TRUE(QFile::link("/dev/zero", linkToZero));
    // A device, a fifo, the big file, a symlink to /dev/zero and a directory are each refused with
    // the path in the error, and the earlier import stays unchanged.
    for (const QString &p : {QStringLiteral("/dev/zero"), fifo, big, linkToZero, dir.path()}) {
        const auto r = importEventCodesCsv(db, p);
        EXPECT_FALSE(r.ok) << p.toStdString();
        EXPECT_TRUE(r.error.contains(p)) << r.error.toStdString();
    }
    EXPECT_EQ(loadEventCodes(db).keys(), QList<int> {9});
}

// The table the simulator ships, which the first scripts/run.sh imports: every code the
// simulator puts into its events journal has a text.
TEST_P(EventCodes, TheSimulatorsTableNamesEveryCodeItGenerates)
{
    // KTZRPN_SIM_EVENT_CODES is the path of the simulator's table; every code from 1 to
    // sim::kEventCodeCount must have a non-blank text.
    const auto r = importEventCodesCsv(db, QStringLiteral(KTZRPN_SIM_EVENT_CODES));
    ASSERT_TRUE(r.ok) << r.line << ": " << r.error.toStdString();
    const auto codes = loadEventCodes(db);
    for (int code = 1; code <= sim::kEventCodeCount; ++code)
        EXPECT_FALSE(codes.value(code).trimmed().isEmpty()) << code;
}

KTZRPN_ON_BOTH_DATABASES(EventCodes);
