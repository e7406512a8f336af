#pragma once
// A main window stand-in for the configuration controller: the thirteen pages, a status
// text, the exchange log kept in memory, a real engine, boxes through the Dialogs seam with
// the link held idle, and a database in a temporary directory when asked.
#include "common/clock.h"
#include "common/dialogs.h"
#include "config/config_records.h"
#include "database/database_connection.h"
#include "database/journal_queries.h"
#include "devicedata/records.h"
#include "frame/link_busy_hold.h"
#include "frame/workbench.h"
#include "modbus/exchange_log.h"
#include "modbus/request_engine.h"

#include <QMainWindow>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <memory>

class TestWorkbench : public Workbench
{
public:
    TestWorkbench()
    {
        window_.setObjectName(QStringLiteral("Form1"));
        auto *tabs = new QTabWidget;
        window_.setCentralWidget(tabs);
        for (int i = 0; i < kMainPageCount; ++i) {
            pages_[i] = new QWidget;
            tabs->addTab(pages_[i], QString::number(i));
        }
        new QVBoxLayout(pages_[int(MainPage::Debug2)]);
        log_.isWriteProtocolChecked = true;
        log_.isShowProtocolOnScreenChecked = true;
        log_.onScreenLine = [this](const QString &l) { logLines << l; };
        engine_.setBatchOperationActive(false);
        engine_.setRespondWaitingTimeout(500);
        engine_.setNumberOfTryouts(2);
        engine_.setStatusHandler([this](const QString &t, bool red) { setStatus(t, red); });
        // What the main window does on a break that matters here.
        engine_.setBreakHandler([this] { state.SuppressSuccessMessages = false; });
    }

    // The working database in `dir`, created from the schema.
    bool openDatabase(const QString &dir, const QString &url = QString())
    {
        queries_.reset();
        db_ = std::make_unique<DatabaseConnection>();
        queries_ = std::make_unique<JournalQueries>(*db_);
        return db_->openWorking(dir, url).ok;
    }

    RequestEngine &engine() override { return engine_; }
    ExchangeLog &protocol() override { return log_; }
    DatabaseConnection *database() override { return db_.get(); }
    JournalQueries *journalQueries() override { return queries_.get(); }
    const Clock &clock() const override { return clock_; }
    DeviceDataState &deviceData() override { return deviceData_; }
    ConfigState &config() override { return config_; }
    QWidget *mainWindow() override { return &window_; }
    QWidget *page(MainPage p) const override { return pages_[int(p)]; }
    void setStatus(const QString &text, bool red = false) override
    {
        statusText = text;
        statusRed = red;
        statuses << text;
    }
    DialogButton showMessage(const QString &caption, const QString &text, DialogIcon icon,
        const QList<DialogButton> &buttons = {DialogButton::Ok}) override
    {
        LinkBusyHold hold(engine_);
        busyDuringBox << (engine_.serialLinkBusy() && engine_.socketLinkBusy());
        return dialogs().message(caption, text, icon, buttons);
    }
    int execModal(QDialog *dialog) override
    {
        LinkBusyHold hold(engine_);
        return dialogs().execDialog(dialog);
    }
    bool linkOpen() const override { return engine_.linkOpen(); }
    void appendLogLine(const QString &line) override { logLines << line; }

    QStringList logLines;
    QStringList statuses;
    QString statusText;
    bool statusRed = false;
    QList<bool> busyDuringBox;  // both busy flags were set while each box was open

private:
    SystemClock clock_;
    DeviceDataState deviceData_;
    ConfigState config_;
    QMainWindow window_;
    std::array<QWidget *, kMainPageCount> pages_ {};
    ExchangeLog log_;
    RequestEngine engine_ {log_};
    std::unique_ptr<DatabaseConnection> db_;
    std::unique_ptr<JournalQueries> queries_;
};
