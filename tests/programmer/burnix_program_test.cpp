// The Burnix program itself: starts under the offscreen platform and under an X server
// (xvfb-run), and refuses a second instance. BURNIX_QUIT_AFTER_MS makes it quit by itself,
// BURNIX_QUIT_ON_EOF when its standard input is closed.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class BurnixProgram : public ::testing::Test
{
protected:
    QTemporaryDir home;
    QTemporaryDir runtime;  // where the single-instance lock lives

    void SetUp() override
    {
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QProcessEnvironment env(int quitAfterMs, bool offscreen = true) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("BURNIX_HOME", home.path());
        e.insert("XDG_RUNTIME_DIR", runtime.path());
        if (quitAfterMs >= 0) e.insert("BURNIX_QUIT_AFTER_MS", QString::number(quitAfterMs));
        if (offscreen)
            e.insert("QT_QPA_PLATFORM", "offscreen");
        else
            e.remove("QT_QPA_PLATFORM");
        return e;
    }

    static bool runToEnd(QProcess &p, int ms)
    {
        if (!p.waitForFinished(ms)) {
            p.kill();
            p.waitForFinished(2000);
            return false;
        }
        return true;
    }
};

}  // namespace

TEST_F(BurnixProgram, StartsOffscreenAndQuits)
{
    QProcess p;
    p.setProcessEnvironment(env(1500));
    p.start(BURNIX_BIN, {});
    ASSERT_TRUE(p.waitForStarted(5000));
    ASSERT_TRUE(runToEnd(p, 20000)) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(
        QString::fromUtf8(p.readAllStandardOutput()).contains("Burnix window \"USB программатор\" visible"));
}

TEST_F(BurnixProgram, StartsUnderAnXServer)
{
    const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
    if (xvfb.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    QProcess p;
    p.setProcessEnvironment(env(2000, false));
    p.start(xvfb, {"-a", BURNIX_BIN});
    ASSERT_TRUE(p.waitForStarted(5000));
    ASSERT_TRUE(runToEnd(p, 40000)) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(
        QString::fromUtf8(p.readAllStandardOutput()).contains("Burnix window \"USB программатор\" visible"));
}

TEST_F(BurnixProgram, SecondInstanceIsRefusedAndTheFirstRunsOn)
{
    // The first runs until its standard input is closed, well after the second has ended.
    QProcess first;
    QProcessEnvironment firstEnv = env(-1);
    firstEnv.insert("BURNIX_QUIT_ON_EOF", "1");
    first.setProcessEnvironment(firstEnv);
    first.start(BURNIX_BIN, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    // Wait for the first one to hold its lock.
    const QString lock = QDir(runtime.path()).filePath("Burnix_zizaroz.lock");
    for (int i = 0; i < 200 && !QFile::exists(lock); ++i) QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(lock));

    QProcess second;
    second.setProcessEnvironment(env(500));
    second.start(BURNIX_BIN, {});
    ASSERT_TRUE(runToEnd(second, 15000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(
        QString::fromLocal8Bit(second.readAllStandardError()).contains("Программа Burnix уже запущена!"));
    EXPECT_FALSE(QString::fromUtf8(second.readAllStandardOutput()).contains("Burnix window"));

    // The first is still there with its window, and ends normally when told.
    EXPECT_EQ(first.state(), QProcess::Running);
    first.closeWriteChannel();
    ASSERT_TRUE(runToEnd(first, 20000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(first.readAllStandardOutput())
                    .contains("Burnix window \"USB программатор\" visible"));

    // With the first one gone, a new start is accepted.
    QProcess third;
    third.setProcessEnvironment(env(300));
    third.start(BURNIX_BIN, {});
    ASSERT_TRUE(runToEnd(third, 15000));
    EXPECT_EQ(third.exitCode(), 0);
}
