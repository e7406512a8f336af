#pragma once
// The real main window after a survey of simulated controllers on loopback, for the programs
// that take the README's pictures under Xvfb: the simulator started with the given devices,
// the settings file written, the window shown, sized and surveyed. Every address is
// 127.0.0.N; a window whose settings were not read is refused before any survey.
#include "app/mainform.h"
#include "app/settings.h"
#include "common/scripted_dialogs.h"
#include "devices/device_survey_controller.h"
#include "tests/devices/engine_config_step.h"
#include "tests/devices/silent_hosts.h"
#include "tests/support/sim_child.h"

#include <QFile>
#include <QList>
#include <QSize>
#include <QSplitter>
#include <QTemporaryDir>

#include <memory>

class SurveyedWindow
{
public:
    // devices: the scenario's device list, iniText: the settings file; %1 in both is the
    // simulator's port. panel: the widths of the tree and the pages.
    bool start(const QString &devices, const QString &iniText, const QSize &size, const QList<int> &panel)
    {
        const quint16 port = SilentHosts::freePort();
        QFile scenario(dir_.filePath(QStringLiteral("scenario.json")));
        if (!scenario.open(QIODevice::WriteOnly)) return fail("cannot write the scenario");
        scenario.write(QStringLiteral(R"({"devices": %1})").arg(devices.arg(port)).toUtf8());
        scenario.close();
        if (!sim_.start({QStringLiteral("--scenario"), scenario.fileName()}))
            return fail("the simulator did not start");

        qputenv("ORB_KTZRPN_HOME", dir_.path().toLocal8Bit());
        QFile ini(settingsFilePath());
        if (!ini.open(QIODevice::WriteOnly)) return fail("cannot write the settings");
        ini.write(iniText.arg(port).toLatin1());
        ini.close();

        dialogs_ = std::make_unique<ScopedScriptedDialogs>();
        form_ = std::make_unique<TForm1>();
        step_ = std::make_unique<EngineConfigStep>(*form_);
        form_->deviceSurvey->setConfigurationStep(step_.get());
        form_->resize(size);
        form_->FormShow();
        form_->show();
        // Never anything but loopback.
        if (form_->state.IPAddressPrefix != QLatin1String("127.0.0."))
            return fail("the settings were not read; no survey");
        form_->MenuItemQuestioningClick();
        form_->setWindowState(Qt::WindowNoState);
        form_->resize(size);
        if (auto *p = form_->findChild<QSplitter *>(QStringLiteral("MainPanel"))) p->setSizes(panel);
        return true;
    }

    TForm1 &form() { return *form_; }
    const char *error() const { return error_; }

private:
    bool fail(const char *why)
    {
        error_ = why;
        return false;
    }

    // Torn down in reverse: the window before the dialogs, the simulator and the folder.
    QTemporaryDir dir_;
    SimChild sim_;
    std::unique_ptr<ScopedScriptedDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<EngineConfigStep> step_;
    const char *error_ = "";
};
