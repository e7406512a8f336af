#pragma once
// A programmer window on the simulated boot loader, with scripted dialogs and a temporary
// home for parameters.ini.
#include "common/scripted_dialogs.h"
#include "hex_builder.h"
#include "programmer/main_window.h"
#include "simulated_boot_loader.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

class WindowTest : public ::testing::Test
{
protected:
    QTemporaryDir home;
    ScopedScriptedDialogs dialogs;
    SimulatedBootLoader sim;
    std::unique_ptr<BurnixMainWindow> w;

    void SetUp() override { qputenv("BURNIX_HOME", home.path().toLocal8Bit()); }
    void TearDown() override
    {
        w.reset();
        qunsetenv("BURNIX_HOME");
    }

    void writeIni(const QByteArray &body)
    {
        QFile f(home.filePath("parameters.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[ConfigParameters]\r\n" + body);
    }

    void create(int readTimeoutMs = 20)
    {
        w = std::make_unique<BurnixMainWindow>(sim, home.path());
        w->setReadTimeoutMs(readTimeoutMs);
    }

    // Creates the window and finds the simulated device (the settings read it schedules
    // is cancelled so that each test starts the transfers it wants).
    void createFound(int readTimeoutMs = 20)
    {
        create(readTimeoutMs);
        w->N6Click();
        ASSERT_EQ(w->FoundDeviceIndex, 0);
        timer("Timer5")->stop();
    }

    QString hexPath(int bytes, const QString &name = "fw.hex")
    {
        QFile f(home.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(hexFile(bytes));
        return f.fileName();
    }

    void chooseFile(const QString &path)
    {
        dialogs.fileAnswers.enqueue(path);
        w->Button3Click();
    }

    QTimer *timer(const char *name) { return w->findChild<QTimer *>(name); }
    template<class T>
    T *control(const QString &name)
    {
        return w->findChild<T *>(name);
    }

    // Waits for `count` transfer ends; returns their kinds.
    QVector<TransferEnd> waitEnds(int count = 1, int ms = 5000)
    {
        QVector<TransferEnd> ends;
        QSignalSpy spy(w.get(), &BurnixMainWindow::transferEnded);
        QElapsedTimer t;
        t.start();
        while (spy.size() < count && t.elapsed() < ms) spy.wait(static_cast<int>(ms - t.elapsed()));
        for (const auto &args : spy) ends << static_cast<TransferEnd>(args.at(0).toInt());
        return ends;
    }

    bool shown(const QString &caption, const QString &text) const { return dialogs.wasShown(caption, text); }
};
