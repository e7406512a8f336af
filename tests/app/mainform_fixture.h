#pragma once
// A main window on the offscreen platform with scripted dialogs.
#include "app/mainform.h"
#include "app_test_env.h"
#include "common/scripted_dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

#include <memory>

class MainFormTest : public AppTestEnv
{
protected:
    void TearDown() override
    {
        form.reset();
        AppTestEnv::TearDown();
    }
    TForm1 &make()
    {
        form = std::make_unique<TForm1>();
        return *form;
    }
    // Runs queued calls and timers for a while.
    static void pump(int ms = 20)
    {
        QElapsedTimer t;
        t.start();
        do QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        while (t.elapsed() < ms);
    }
    QString logText() const { return readCp1251(pathOf("logfile.txt")); }

    ScopedScriptedDialogs dlg;
    std::unique_ptr<TForm1> form;
};
