#pragma once
// A main window on the offscreen platform with scripted dialogs.
#include "app/debug_page_controller.h"
#include "app/mainform.h"
#include "app/serial_port_controller.h"
#include "app_test_env.h"
#include "common/scripted_dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <memory>

// The main window with the calls into subsystems that have no controller yet counted.
class FrameProbe : public TForm1
{
public:
    int surveys = 0, loads = 0, saves = 0, polls = 0, databaseResets = 0;
    std::function<void()> onLoad;  // what the data-file loader does, e.g. a cancelled load

    bool realSurvey = false;  // off: the real survey would scan the configured line or range
    void MenuItemQuestioningClick() override
    {
        ++surveys;
        if (realSurvey) TForm1::MenuItemQuestioningClick();
    }
    void KTZRPNLoadDataFromMDBFileButtonClick() override
    {
        ++loads;
        if (onLoad) onLoad();
    }
    void KTZRPNSaveDataToMDBFileButtonClick() override { ++saves; }
    void GetAllRegularData() override { ++polls; }
    void resetDatabaseConnection() override
    {
        ++databaseResets;
        TForm1::resetDatabaseConnection();
    }
};

class MainFormTest : public AppTestEnv
{
protected:
    void TearDown() override
    {
        form.reset();
        AppTestEnv::TearDown();
    }
    FrameProbe &make()
    {
        auto probe = std::make_unique<FrameProbe>();
        FrameProbe &f = *probe;
        form = std::move(probe);
        return f;
    }
    // Runs queued calls and timers for a while.
    static void pump(int ms = 20)
    {
        QElapsedTimer t;
        t.start();
        do QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        while (t.elapsed() < ms);
    }
    // After show: waits for the start cycle that the window's activation begins (its start
    // window hides the tabs), which a busy machine may bring late.
    void awaitStartCycle()
    {
        const auto started = [this] {
            for (const auto &s : dlg.shown)
                if (s.kind == QLatin1String("dialog")) return true;
            return false;
        };
        QElapsedTimer t;
        t.start();
        while (!started() && t.elapsed() < 10000) pump(10);
        pump();
    }
    // The port list is then the settings file's ExtraPorts alone.
    void withoutSystemPorts(TForm1 &f) const
    {
        f.serialPort().devRoot = pathOf(QStringLiteral("no-dev"));
        f.serialPort().sysRoot = pathOf(QStringLiteral("no-sys"));
    }
    QString logText() const { return readCp1251(pathOf("logfile.txt")); }

    ScopedScriptedDialogs dlg;
    std::unique_ptr<TForm1> form;
};
