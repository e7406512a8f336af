#include "db_fixture.h"

#include "common/cp1251.h"
#include "database/event_codes.h"

#include <QFile>

namespace {

class EventCodes : public DbFixture
{
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
};

}  // namespace

TEST_F(EventCodes, ImportsUtf8WithCommentsQuotesAndCrLf)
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

TEST_F(EventCodes, ImportsWindows1251AndReplacesKnownCodes)
{
    ASSERT_TRUE(importEventCodesCsv(db, write("a.csv", "5;старый\n6;останется\n")).ok);
    const auto r = importEventCodesCsv(db, write("b.csv", toCp1251("5;Новый текст\n")));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const auto codes = loadEventCodes(db);
    EXPECT_EQ(codes.value(5), "Новый текст");
    EXPECT_EQ(codes.value(6), "останется");
}

TEST_F(EventCodes, BadFilesAreRefusedWholeWithTheLine)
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
    EXPECT_FALSE(importEventCodesCsv(db, path("missing.csv")).ok);
    // Nothing of the refused files reached the table.
    EXPECT_EQ(loadEventCodes(db).keys(), QList<int> {9});
}

TEST(EventCodesClosed, ClosedDatabaseIsReported)
{
    DatabaseConnection db;
    QString error;
    EXPECT_TRUE(loadEventCodes(db, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(importEventCodesCsv(db, "/nonexistent").ok);
}
