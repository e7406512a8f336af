// The collector's marks file is written through the one file writer: a marks file that is a
// link to the working database is refused with words and the database stays as it was.
#include "collect/collect_marks.h"
#include "database/database_connection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(CollectMarks, AMarksFileLinkedToTheWorkingDatabaseIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString working = DatabaseConnection::workingDatabasePath(dir.path());
    const QByteArray journals = "SQLite format 3, every journal";
    {
        QFile f(working);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(journals);
    }
    const QString marks = QDir(dir.path()).filePath(CollectMarks::fileName());
    ASSERT_TRUE(QFile::link(working, marks));
    CollectMarks m(dir.path(), QString());
    DatabaseConnection none;
    m.remember(11, Journal::Events, JournalMark {}, none, QString());  // a change to save
    const QString error = m.save();
    EXPECT_TRUE(error.contains("is an open database")) << error.toStdString();
    QFile f(working);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), journals);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.arp.*"}), QStringList());
}

}  // namespace
