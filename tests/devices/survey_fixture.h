#pragma once
// A main window on the offscreen platform whose survey talks only to loopback: the mask bytes
// are 127.0.0, the simulated controllers listen on 127.0.0.N (all on one port) or answer on
// a pty, and the configuration step reads over the engine and stores rows.
#include "devices/device_survey_controller.h"
#include "devices/tform8.h"
#include "tests/app/mainform_fixture.h"
#include "tests/devices/engine_config_step.h"
#include "tests/devices/silent_hosts.h"
#include "tests/support/sim_child.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

class SurveyTest : public MainFormTest
{
protected:
    void TearDown() override
    {
        step.reset();
        MainFormTest::TearDown();
    }

    // Settings: interface 0 Ethernet, 1 RS-485, 2 database.
    // `realConfiguration`: the configuration controller's own handlers read and store.
    TForm1 &showForm(int interfaceType, const QString &skipList = QStringLiteral("1-38"),
        const QString &pty = {}, bool realConfiguration = false)
    {
        if (port == 0) port = SilentHosts::freePort();
        writeIni(QStringLiteral("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n"
                                "[Device Parameters]\r\nRespondWaitingTimeout=700\r\nNumberOfTryouts=1\r\n"
                                "[Object Parameters]\r\nStationName=ПС Тестовая\r\nInterfaceType=%1\r\n"
                                "[Ethernet Parameters]\r\nNumbersOfIPAddresses=%2\r\nMaskByte0=127\r\n"
                                "MaskByte1=0\r\nMaskByte2=0\r\nPort=%3\r\n"
                                "[ComPort Parameters]\r\nBaud=38400\r\nExtraPorts=%4\r\nPortPath=%4\r\n"
                                "[Database]\r\nUrl=%5\r\n")
                     .arg(interfaceType)
                     .arg(skipList)
                     .arg(port)
                     .arg(pty.isEmpty() ? pathOf(QStringLiteral("no-such-port")) : pty, databaseUrl));
        writeCp1251(pathOf(QStringLiteral("logfile.txt")), QString());
        FrameProbe &f = make();
        f.realSurvey = true;  // the settings above hold the loopback mask
        f.FormShow();
        // Short waits for silent serial addresses (the settings file keeps at least 100 ms).
        f.state.settings.DevicesRequestLength = 60;
        step = std::make_unique<EngineConfigStep>(f);
        if (!realConfiguration) f.deviceSurvey->setConfigurationStep(step.get());
        return f;
    }
    void survey()
    {
        // Never anything but loopback.
        ASSERT_TRUE(form->state.UseRS485 || form->state.UseDatabase ||
            form->state.IPAddressPrefix == QLatin1String("127.0.0."));
        form->MenuItemQuestioningClick();
    }

    // A scenario file of simulated controllers; `devices` is the JSON array's contents.
    QString scenario(const QString &devices)
    {
        const QString path = pathOf(QStringLiteral("scenario%1.json").arg(++scenarios_));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("{\"devices\": [%1]}").arg(devices).toUtf8());
        return path;
    }
    // Simulated controllers listening on 127.0.0.N:port.
    bool startSim(SimChild &sim, const QString &devices, const QStringList &extra = {})
    {
        if (port == 0) port = SilentHosts::freePort();
        const bool ok = sim.start(QStringList {QStringLiteral("--scenario"), scenario(devices)} + extra);
        if (!ok) ADD_FAILURE() << sim.error().toStdString();
        return ok;
    }
    QString tcp(int lastByte) const { return QStringLiteral("127.0.0.%1:%2").arg(lastByte).arg(port); }

    // Presses "Прервать опрос" once Label3 shows `label3`.
    void cancelAt(const QString &label3)
    {
        auto *t = new QTimer(form.get());
        t->setInterval(1);
        QObject::connect(t, &QTimer::timeout, form.get(), [this, t, label3] {
            if (form->Form8->Label3->text() != label3) return;
            t->stop();
            form->Form8->CancelDevicesRequestButton->click();
        });
        t->start();
    }

    QStringList treeTexts() const
    {
        QStringList out;
        for (int i = 0; i < form->TreeView1->topLevelItemCount(); ++i) {
            QTreeWidgetItem *root = form->TreeView1->topLevelItem(i);
            out << root->text(0);
            for (int c = 0; c < root->childCount(); ++c)
                out << QStringLiteral("  ") + root->child(c)->text(0);
        }
        return out;
    }
    QStringList messages(const QString &caption) const
    {
        QStringList out;
        for (const auto &s : dlg.shown)
            if (s.kind == QLatin1String("message") && s.caption == caption) out << s.text;
        return out;
    }
    // The start window is the only modal window the survey's road shows.
    bool startWindowShown() const
    {
        for (const auto &s : dlg.shown)
            if (s.kind == QLatin1String("dialog")) return true;
        return false;
    }
    // The log lines after the first line equal to `from`, up to (not including) `to`.
    QStringList logBetween(const QString &from, const QString &to) const
    {
        const QStringList lines = logText().split(QStringLiteral("\r\n"));
        const int a = lines.indexOf(from);
        if (a < 0) return {};
        const int b = lines.indexOf(to, a + 1);
        return lines.mid(a + 1, b < 0 ? -1 : b - a - 1);
    }

    quint16 port = 0;
    QString databaseUrl;  // the settings file's database; empty: the working file
    std::unique_ptr<EngineConfigStep> step;

private:
    int scenarios_ = 0;
};

inline QString u(const char *s)
{
    return QString::fromUtf8(s);
}
