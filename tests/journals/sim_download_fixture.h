#pragma once
// A journal download against the simulator: an engine with its log in memory, the device's
// decoders, a working database (the file in a temporary directory, or the server at
// databaseUrl) with the device's tables, and a progress sink that records what it was told.
#include "cli/serial_link_open.h"
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "devicedata/decoders.h"
#include "journals/journal_download.h"
#include "journals/journal_progress.h"
#include "modbus/request_engine.h"
#include "tests/support/sim_child.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

constexpr quint32 kSimSerial = 12255420;

struct RecordingProgress : JournalProgress {
    QStringList label1, label3;
    int opens = 0, closes = 0, fills = 0, clears = 0, storingStarts = 0;
    int lastCount = -1;
    QList<std::pair<int, int>> storedSteps;
    std::function<void(int done, int total)> onBar;  // while reading
    std::function<void(int processed, int total)> onStored;
    bool storing = false;

    void open(const QString &, const QString &l1) override
    {
        ++opens;
        label1 << l1;
    }
    void close() override { ++closes; }
    void setLabel1(const QString &t) override { label1 << t; }
    void setLabel3(const QString &t) override { label3 << t; }
    void setBar(int done, int total) override
    {
        if (!storing && onBar && total > 0) onBar(done, total);
    }
    void deviceCount(int n) override { lastCount = n; }
    void clearGrid() override { ++clears; }
    void fillGrid() override { ++fills; }
    void storingStarted() override
    {
        storing = true;
        ++storingStarts;
    }
    void storingFinished() override { storing = false; }
    void stored(int processed, int total) override
    {
        storedSteps << std::make_pair(processed, total);
        if (onStored) onStored(processed, total);
    }
};

class SimDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        log.isWriteProtocolChecked = true;
        log.isShowProtocolOnScreenChecked = true;
        log.onScreenLine = [this](const QString &l) { lines << l; };
        engine.setStatusHandler([this](const QString &t, bool red) { statuses.append({t, red}); });
        engine.setBatchOperationActive(false);
        engine.setRespondWaitingTimeout(400);
        engine.setNumberOfTryouts(2);
        registerDeviceDataDecoders(engine.decoders(), data, {});
        const auto opened = db.openWorking(dir.path(), databaseUrl);
        ASSERT_TRUE(opened.ok) << opened.error.toStdString();
        const EnsureTablesResult t = ensureDeviceTables(db, kSimSerial);
        ASSERT_TRUE(t.ok);
        names = t.names;
    }
    void TearDown() override { engine.closeSocket(); }

    // Starts the simulator with one device described by `device` (a scenario's device
    // object); over TCP, or over a pty when `pty` is true.
    bool startSim(const QJsonObject &device, bool pty = false)
    {
        QJsonObject scenario {{"devices", QJsonArray {device}}};
        const QString path = dir.filePath("scenario.json");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(QJsonDocument(scenario).toJson());
        f.close();
        QStringList args {"--scenario", path};
        if (pty)
            args << "--pty";
        else
            args << "--tcp"
                 << "127.0.0.1:0";
        if (!sim.start(args)) {
            ADD_FAILURE() << sim.error().toStdString();
            return false;
        }
        if (pty) {
            engine.setUseTcp(false);
            QString error;
            serial.reset(openCliSerialLink(sim.ptyPath(), 38400, 'N', engine, &error));
            engine.setSerialLink(serial.get());
            return serial != nullptr;
        }
        return engine.connectSocket("127.0.0.1", sim.tcpPort(), 3000);
    }

    JournalDownloadResult download(
        Journal kind, RecordingProgress &progress, bool quiet = false, int batch = 0)
    {
        JournalDownloadSetup s;
        s.kind = kind;
        s.address = 1;
        s.db = &db;
        s.tableName = names.name(kind);
        s.quiet = quiet;
        s.now = [] { return 45000.5; };
        if (batch > 0) s.batchSize = batch;
        JournalDownload d(engine, data, progress);
        return d.run(s);
    }

    int rowCount(Journal kind)
    {
        QSqlQuery q(db.database());
        q.exec("select count(*) from " + quoteIdentifier(names.name(kind)));
        return q.next() ? q.value(0).toInt() : -1;
    }
    // One column of the table, rows in number order.
    QList<QVariant> column(Journal kind, const QString &name)
    {
        const Journal t = kind;
        QSqlQuery q(db.database());
        q.exec("select " + name + " from " + quoteIdentifier(names.name(t)) + " order by " +
            journalDescription(t).recordNumberColumn());
        QList<QVariant> v;
        while (q.next()) v << q.value(0);
        return v;
    }
    bool logHas(const QString &line) const { return lines.contains(line); }
    bool statusShown(const QString &text, bool red) const
    {
        return statuses.contains(std::make_pair(text, red));
    }

    QString databaseUrl;  // set before SetUp for a server; empty: the file in dir
    QTemporaryDir dir;
    SimChild sim;
    ExchangeLog log;
    RequestEngine engine {log};
    std::unique_ptr<SerialLink> serial;
    DeviceDataState data;
    DatabaseConnection db;
    DeviceTableNames names;
    QStringList lines;
    QList<std::pair<QString, bool>> statuses;
};
