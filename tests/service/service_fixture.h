#pragma once
// A main window with its service controller on a device of the simulator (loopback TCP, with
// a reply time-out long enough for a loaded machine), and dialogs that type the access code
// into TForm9 and press a button of TForm14.
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "mainform_fixture.h"
#include "service/password_dialog.h"
#include "service/service_controller.h"
#include "service/service_window.h"
#include "tests/support/sim_child.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>

#include <functional>

class ServiceTest : public MainFormTest
{
protected:
    // What the scripted modal windows do: TForm9 gets `code` typed (or is cancelled),
    // TForm14 gets the button of `action` pressed (or is closed). Links' busy flags at each
    // modal window are noted.
    struct Script {
        QString code;
        bool cancelCode = false;
        int action = 0;  // 0: "Закрыть окно сервисных функций"
    };
    class ModalDialogs : public ScopedScriptedDialogs
    {
    public:
        Script script;
        std::function<bool()> flagsHeld;
        QList<bool> heldAtModal;
        QStringList modals;
        int execDialog(QDialog *d) override
        {
            modals << d->objectName();
            if (flagsHeld) heldAtModal << flagsHeld();
            if (auto *f9 = qobject_cast<TForm9 *>(d)) {
                f9->Edit1->setText(script.code);
                return script.cancelCode ? TForm9::QuitResult : TForm9::ApplyResult;
            }
            if (auto *f14 = qobject_cast<TForm14 *>(d)) {
                if (script.action == 0) return TForm14::CloseResult;
                f14->button(script.action)->click();
                return f14->result();
            }
            return 1;
        }
    };

    TForm1 &makeService()
    {
        writeIni(QStringLiteral("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n"
                                "[Device Parameters]\r\nRespondWaitingTimeout=2000\r\nNumberOfTryouts=1\r\n"
                                "[Ethernet Parameters]\r\nMaskByte0=127\r\nMaskByte1=0\r\nMaskByte2=0\r\n"));
        writeCp1251(pathOf("logfile.txt"), QString());
        TForm1 &f = make();
        f.FormShow();
        f.engine().setBatchOperationActive(false);
        modal.flagsHeld = [&f] { return f.engine().serialLinkBusy() && f.engine().socketLinkBusy(); };
        return f;
    }
    // A selected Ethernet device on the simulator, its tables in the working database.
    void selectSimDevice(TForm1 &f, const QStringList &simArgs = {})
    {
        ASSERT_TRUE(sim.start(QStringList {"--tcp", "127.0.0.1:0"} + simArgs));
        f.state.DeviceCount = 1;
        f.state.SelectedDeviceIndex = 1;
        DeviceEntry &d = f.state.DeviceTable[1];
        d.IPAddress = QStringLiteral("127.0.0.1");
        d.DeviceTitle = QStringLiteral("127.0.0.1 (КТЗ-РПН)");
        d.Address = 1;
        d.SerialNumber = 12255420;
        f.state.CurrentIPAddress = d.IPAddress;
        f.state.CurrentDeviceAddress = 1;
        f.state.settings.Port = sim.port();
        f.engine().setUseTcp(true);
        ASSERT_TRUE(f.engine().connectSocket(QStringLiteral("127.0.0.1"), sim.port(), 3000));
        ASSERT_TRUE(ensureDeviceTables(*f.database(), 12255420u).ok);
    }
    int rows(TForm1 &f, Journal t)
    {
        QSqlQuery q(f.database()->database());
        const QString name = DeviceTableNames::forSerial(12255420u).name(t);
        if (!q.exec(QStringLiteral("select count(*) from ") + quoteIdentifier(name)) || !q.next()) return -1;
        return q.value(0).toInt();
    }
    void addRow(TForm1 &f, Journal t, int n)
    {
        const QString name = DeviceTableNames::forSerial(12255420u).name(t);
        QSqlQuery q(f.database()->database());
        const QString sql = QStringLiteral("insert into %1 (%2, %3) values (%4, '2025-01-0%4 00:00:00')")
                                .arg(quoteIdentifier(name), journalDescription(t).recordNumberColumn(),
                                    journalDescription(t).recordTimeColumn())
                                .arg(n);
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    // A button of a debugging page, counted; a stand-in where its subsystem is not built yet.
    QPushButton *frameButton(TForm1 &f, const char *name, int *clicks)
    {
        auto *b = f.findChild<QPushButton *>(QString::fromLatin1(name));
        if (!b) {
            b = new QPushButton(f.page(MainPage::Debug2));
            b->setObjectName(QString::fromLatin1(name));
        }
        QObject::connect(b, &QPushButton::clicked, [clicks] { ++*clicks; });
        return b;
    }

    ModalDialogs modal;
    SimChild sim;
};
