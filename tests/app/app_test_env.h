/*
 * Each test gets its own temporary directory. SetUp points ORB_KTZRPN_HOME at it and sets
 * ORB_KTZRPN_ADMIN to 1, and TearDown removes both variables. The static helpers write and read
 * files there through the Windows-1251 conversions.
 */
#pragma once
// Common ground of the frame's tests: an offscreen QApplication, a temporary data directory
// in ORB_KTZRPN_HOME, a forced administrator answer, and file helpers in Windows-1251.
#include "app/settings.h"
#include "common/cp1251.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class AppTestEnv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp before either variable is set, and the test body is
        // skipped.
        ASSERT_TRUE(dir.isValid());
        qputenv("ORB_KTZRPN_HOME", dir.path().toLocal8Bit());
        qputenv("ORB_KTZRPN_ADMIN", "1");
    }
    void TearDown() override
    {
        qunsetenv("ORB_KTZRPN_HOME");
        qunsetenv("ORB_KTZRPN_ADMIN");
    }

    QString iniPath() const { return settingsFilePath(); }
    QString pathOf(const QString &name) const { return dir.path() + '/' + name; }

    static void writeCp1251(const QString &path, const QString &text)
    {
        QFile f(path);
        // ASSERT in a void helper returns only from the helper, so the calling test goes on after
        // a failed open, with the failure recorded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(toCp1251(text));
    }
    static QByteArray readBytes(const QString &path)
    {
        QFile f(path);
        // An unreadable file gives an empty array rather than a failure, so readCp1251 then yields
        // an empty string.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QString readCp1251(const QString &path) { return fromCp1251(readBytes(path)); }
    void writeIni(const QString &text) { writeCp1251(iniPath(), text); }

    QTemporaryDir dir;
};
