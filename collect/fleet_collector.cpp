/*
 * Runs collection cycles over a fleet. runCycle makes passes; runPass groups controllers by link
 * (each TCP device alone, devices on one serial port together) and starts lanes on threads. Each
 * lane opens its own database connection and takes groups from a shared counter. linkAndCollect
 * opens the link, and collectOne reads identity, journals, oscillograms, signalization and clock,
 * storing records and marks as it goes. Failures in a row set rest cycles that skip a controller.
 * On a database that shares collection these live in shared readings, and claims let each
 * controller be read once per cycle.
 */
#include "collect/fleet_collector.h"

#include "collect/collect_marks.h"
#include "collect/fleet_publisher.h"
#include "common/cli_output.h"
#include "common/clock.h"
#include "config/config_decoders.h"
#include "database/collect_tables.h"
#include "database/controller_claim.h"
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "devicedata/decoders.h"
#include "devices/device_identity.h"
#include "frame/device_operation.h"
#include "journals/journal_download.h"
#include "journals/journal_progress.h"
#include "livedata/live_reads.h"
#include "livedata/signalization_view.h"
#include "modbus/command_table.h"
#include "modbus/exchange_log.h"
#include "modbus/frames.h"
#include "modbus/request_engine.h"
#include "modbus/serial_link.h"
#include "oscillograms/oscillogram_download.h"
#include "oscillograms/oscillogram_progress.h"
#include "publish/live_payloads.h"
#include "service/clock_requests.h"
#include "service/device_clock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QThread>
#include <QTimer>

#include <memory>
#include <numeric>

namespace {
// The ceiling on rest cycles; restCycles reaches it at seven failures in a row.
constexpr int kMaxRestCycles = 32;
// How often a collector looks again at the controllers other collectors hold in its cycle.
constexpr int kPendingPauseMs = 250;

// Overwrites any earlier failure, so the last failing step is the one reported.
void fail(CollectOutcome &o, const QString &kind, const QString &where, const QString &message)
{
    o.ok = false;
    o.failKind = kind;
    o.failWhere = where;
    o.message = message;
}

// A journal another master kept us from reading: the controller's failure unless it has one.
void otherMaster(CollectOutcome &o, const QString &where, const QString &kept)
{
    if (o.failKind.isEmpty())
        fail(o, QLatin1String(CliError::kOtherMaster), where,
            QLatin1String(kOtherMasterWords) + QStringLiteral("; ") + kept);
}

}  // namespace

FleetCollector::FleetCollector(const Fleet &fleet, CollectLinkSettings link, const Clock &clock)
    : fleet_(fleet),
      link_(std::move(link)),
      clock_(clock),
      failures_(fleet.devices.size(), 0),
      resting_(fleet.devices.size(), 0),
      marks_(std::make_unique<CollectMarks>(link_.dataDir, link_.database)),
      fleetKey_(fleetKey(fleet))
{
    DatabaseUrl u;
    // The same test CollectMarks makes, so marks live on the server exactly when cycles are
    // shared.
    shared_ = DatabaseUrl::parse(link_.database, u).isEmpty() && u.sharesCollection();
}

FleetCollector::~FleetCollector() = default;

int FleetCollector::restCycles(int failures)
{
    // One failure costs nothing; from the second on, the rest doubles. Two failures give 1 cycle,
    // 3 give 2, 4 give 4, and 7 or more give 32.
    if (failures < 2) return 0;
    return std::min(kMaxRestCycles, 1 << std::min(failures - 2, 5));
}

void FleetCollector::requestStop()
{
    // Set before taking the lock. A lane that registers its engine afterwards sees the flag in
    // linkAndCollect and breaks the engine itself.
    stopping_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    // Each engine breaks on its own thread, inside the wait of its request.
    for (RequestEngine *e : current_)
        QMetaObject::invokeMethod(
            e, [e] { e->requestBreak(); }, Qt::QueuedConnection);
}

QString FleetCollector::linkName(const FleetDevice &d)
{
    // Example: host h, port 502, unit 1 gives "h:502#1"; a serial device gives its port path, '#'
    // and its address.
    return d.tcp() ? QStringLiteral("%1:%2#%3").arg(d.host).arg(d.port).arg(d.unit)
                   : QStringLiteral("%1#%2").arg(d.serialPath).arg(d.address);
}

QString FleetCollector::fleetKey(const Fleet &fleet)
{
    // Sorting makes the key independent of device order. The first 16 hex digits of the SHA-1 name
    // the fleet in the shared tables.
    QStringList parts;
    for (const FleetDevice &d : fleet.devices) parts << d.name + QLatin1Char('=') + linkName(d);
    parts.sort();
    return QString::fromLatin1(
        QCryptographicHash::hash(parts.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16));
}

int FleetCollector::runCycle(const std::function<void(const CollectOutcome &)> &report)
{
    std::atomic<int> failed {0};
    QVector<int> all(fleet_.devices.size());
    std::iota(all.begin(), all.end(), 0);
    if (shared_) {
        // Collectors sharing the server share each cycle: every controller is read once in it,
        // by whichever takes it first.
        QString error;
        // The coordinator connection is opened once and kept across cycles. It is dropped on any
        // error, so the next cycle opens it again.
        if (!coordinator_) {
            coordinator_ = std::make_unique<DatabaseConnection>();
            const auto opened = coordinator_->openWorking(link_.dataDir, link_.database);
            error = opened.ok ? CollectTables::ensure(*coordinator_) : opened.error;
        }
        QStringList names;
        for (const FleetDevice &d : fleet_.devices) names << d.name;
        // joinCycle gives the cycle number that sharedOne compares with each controller's last
        // reading.
        if (error.isEmpty()) cycle_ = CollectTables::joinCycle(*coordinator_, fleetKey_, names, &error);
        if (!error.isEmpty()) {
            // Without the shared cycle nothing is read: every controller reports the database.
            coordinator_.reset();
            for (const FleetDevice &d : fleet_.devices) {
                CollectOutcome o;
                o.name = d.name;
                fail(o, QStringLiteral("database"), QStringLiteral("database"), error);
                if (report) report(o);
            }
            // In this case every controller counts as failed.
            return int(fleet_.devices.size());
        }
    }
    QVector<int> pending;
    // The first pass covers every controller. Those whose link claim another collector holds come
    // back in pending.
    runPass(all, failed, pending, report);
    // Those another collector held are done by it, or free again when it died.
    while (!pending.isEmpty() && !stopping_) {
        // Waits without spinning; a stop signal is handled meanwhile and seen after the pause.
        QEventLoop pause;
        QTimer::singleShot(kPendingPauseMs, &pause, &QEventLoop::quit);
        pause.exec();
        // pending is emptied before the pass, so the pass fills it only with those still held.
        const QVector<int> again = std::exchange(pending, {});
        runPass(again, failed, pending, report);
    }
    // A mark not saved costs the next cycle only a whole reading.
    marks_->save();
    if (publisher_) publisher_->saveMarks();
    // Counts outcomes that ended not ok, resting and database failures included. Controllers read
    // by another collector are not counted.
    return failed;
}

void FleetCollector::runPass(const QVector<int> &indices, std::atomic<int> &failed, QVector<int> &pending,
    const std::function<void(const CollectOutcome &)> &report)
{
    // Devices on one serial port share a group, so one lane reads them in turn; each TCP device is
    // a group of its own.
    QVector<QVector<int>> groups;
    QHash<QString, int> lineGroup;
    for (const int i : indices) {
        const FleetDevice &d = fleet_.devices[i];
        if (d.tcp()) {
            groups.append(QVector<int> {i});
        } else if (lineGroup.contains(d.serialPath)) {
            groups[lineGroup.value(d.serialPath)].append(i);
        } else {
            lineGroup.insert(d.serialPath, int(groups.size()));
            groups.append(QVector<int> {i});
        }
    }
    std::atomic<int> next {0};
    // Never more lanes than groups or link_.jobs, and at least one even with no groups.
    const int lanes = std::max(1, std::min(link_.jobs, int(groups.size())));
    // Even one lane runs on its own thread: the main thread keeps its events going, so a stop
    // signal reaches a lane that is storing.
    std::vector<std::unique_ptr<QThread>> threads;
    for (int k = 0; k < lanes; ++k) {
        // The lane captures runPass's locals by reference, which is why runPass waits for every
        // thread before returning.
        threads.emplace_back(QThread::create([&] { runLane(groups, next, failed, pending, report); }));
        threads.back()->start();
    }
    for (auto &t : threads)
        while (!t->wait(QDeadlineTimer(50))) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void FleetCollector::countFailure(const CollectOutcome &o, int &failures, int &rest) const
{
    // An interruption asked for, a database that failed, or another master reading the
    // controller is no fault of the controller: it is not rested for it.
    const bool notItsFault = (stopping_ && o.failKind == QLatin1String("interrupted")) ||
        o.failKind == QLatin1String("database") || o.failKind == QLatin1String(CliError::kOtherMaster) ||
        !o.readBy.isEmpty();
    if (notItsFault) return;
    // A success clears the count. For example, the third failure in a row sets rest to 2.
    failures = o.ok ? 0 : failures + 1;
    rest = restCycles(failures);
}

bool FleetCollector::sharedOne(DatabaseConnection &db, int index, CollectOutcome &o)
{
    const FleetDevice &d = fleet_.devices[index];
    o.name = d.name;
    // Held until this controller's reading is written: whoever takes it next finds it done.
    ControllerClaim link(db, ControllerClaim::linkKey(linkName(d)));
    // Not taken with no error means another collector holds the link; returning false puts the
    // index into pending.
    if (!link.taken() && link.error().isEmpty()) return false;
    QString error = link.error();
    std::optional<ControllerReading> last;
    if (error.isEmpty()) last = CollectTables::reading(db, fleetKey_, d.name, &error);
    if (!error.isEmpty()) {
        fail(o, QStringLiteral("database"), QStringLiteral("database"), error);
        return true;
    }
    // A reading written in this cycle or a later one means another collector has done it. It is
    // reported ok with readBy, so it neither fails nor rests.
    if (last && last->cycle >= cycle_) {
        o.ok = true;
        o.readBy = last->collector;
        return true;
    }
    ControllerReading r;
    r.fleet = fleetKey_;
    r.name = d.name;
    r.collector = link_.collectorId;
    r.cycle = cycle_;
    r.failures = last ? last->failures : 0;
    r.restUntil = last ? last->restUntil : 0;
    // The stored restUntil decides. For example, restUntil 12 in cycle 11 reports 2 cycles left
    // and skips the controller.
    if (cycle_ <= r.restUntil) {
        o.skipped = true;
        fail(o, QStringLiteral("resting"), QStringLiteral("connect"),
            QStringLiteral("%1 failures in a row; tried again in %2 cycles")
                .arg(r.failures)
                .arg(r.restUntil - cycle_ + 1));
    } else {
        o = linkAndCollect(db, index);
        // A failure that is not the controller's leaves rest at -1, so restUntil keeps its stored
        // value.
        int rest = -1;  // left alone by a failure that is not the controller's
        countFailure(o, r.failures, rest);
        // Example: the third failure in cycle 10 sets restUntil to 12, so cycles 11 and 12 skip
        // the controller.
        if (rest >= 0) r.restUntil = cycle_ + rest;
    }
    r.serialNumber = o.serialNumber;
    r.ok = o.ok;
    r.result = o.ok ? (o.readBy.isEmpty() ? QStringLiteral("ok") : QStringLiteral("read by ") + o.readBy)
                    : o.failKind + QStringLiteral(": ") + o.message;
    // A reading not written costs another collector one more reading of it; the records are
    // stored once all the same.
    CollectTables::setReading(db, r);
    return true;
}

void FleetCollector::runLane(const QVector<QVector<int>> &groups, std::atomic<int> &next,
    std::atomic<int> &failed, QVector<int> &pending,
    const std::function<void(const CollectOutcome &)> &report)
{
    // Each lane opens its own connection and uses it for every controller it reads.
    DatabaseConnection db;
    auto opened = db.openWorking(link_.dataDir, link_.database);
    // On a shared server the session is named with the collector id before any claim. If that
    // fails, each controller of the lane is reported as a database failure.
    if (opened.ok && shared_ && !ControllerClaim::nameSession(db, link_.collectorId)) {
        opened.ok = false;
        opened.error = db.lastError();
    }
    // next is shared by all lanes, so each group is taken by exactly one lane.
    for (int g = next++; g < groups.size(); g = next++) {
        for (const int i : groups[g]) {
            // After a stop, the remaining controllers of the lane are not reported.
            if (stopping_) return;
            CollectOutcome o;
            if (!opened.ok) {
                o.name = fleet_.devices[i].name;
                fail(o, QStringLiteral("database"), QStringLiteral("database"), opened.error);
            } else if (shared_) {
                if (!sharedOne(db, i, o)) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    pending.append(i);
                    continue;
                }
            } else if (resting_[i] > 0) {
                --resting_[i];
                o.name = fleet_.devices[i].name;
                o.skipped = true;
                fail(o, QStringLiteral("resting"), QStringLiteral("connect"),
                    QStringLiteral("%1 failures in a row; tried again in %2 cycles")
                        .arg(failures_[i])
                        .arg(resting_[i] + 1));
            } else {
                o = linkAndCollect(db, i);
                countFailure(o, failures_[i], resting_[i]);
            }
            if (!o.ok) ++failed;
            // What was stored is committed: it goes to the broker now (after a stop, next run).
            if (publisher_ && opened.ok && !stopping_) publisher_->publish(fleet_.devices[i], o, db);
            // report runs under mutex_, so calls from different lanes never overlap.
            std::lock_guard<std::mutex> lock(mutex_);
            if (report) report(o);
        }
    }
}

CollectOutcome FleetCollector::linkAndCollect(DatabaseConnection &db, int index)
{
    const FleetDevice &d = fleet_.devices[index];
    QElapsedTimer took;
    took.start();
    ExchangeLog log;
    RequestEngine engine(log);
    engine.setBatchOperationActive(true);
    engine.setRespondWaitingTimeout(link_.timeoutMs);
    engine.setNumberOfTryouts(link_.tries);
    std::unique_ptr<SerialLink> serial;
    QString error;
    bool linked = false;
    if (d.tcp()) {
        engine.setUseTcp(true);
        linked = engine.connectSocket(d.host, d.port, link_.timeoutMs);
        if (!linked) error = engine.tcpClient()->errorString();
    } else if (link_.openSerial) {
        engine.setUseTcp(false);
        // openSerial returns an owned link, or null with `error` set. The engine is detached from
        // the link before `serial` is destroyed.
        serial.reset(link_.openSerial(d, engine, &error));
        engine.setSerialLink(serial.get());
        linked = serial != nullptr;
    } else {
        error = QStringLiteral("serial ports are not available");
    }
    CollectOutcome o;
    if (!linked) {
        o.name = d.name;
        // A link that never opened fails as no-connection over TCP, or as port over serial, at
        // step connect.
        fail(o, d.tcp() ? QStringLiteral("no-connection") : QStringLiteral("port"), QStringLiteral("connect"),
            error);
    } else {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Registered under mutex_, so requestStop can break this engine while collectOne waits
            // on a reply.
            current_.append(&engine);
        }
        // Covers a stop that came before this engine was registered, which requestStop's loop did
        // not see.
        if (stopping_) engine.requestBreak();
        o = collectOne(engine, db, d);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Removed before the engine's lifetime ends, so requestStop no longer finds it.
            current_.removeOne(&engine);
        }
        if (engine.useTcp()) engine.closeSocket();
    }
    engine.setSerialLink(nullptr);
    // The duration covers linking, reading and closing.
    o.durationMs = took.elapsed();
    return o;
}

CollectOutcome FleetCollector::collectOne(RequestEngine &engine, DatabaseConnection &db, const FleetDevice &d)
{
    CollectOutcome o;
    o.name = d.name;
    const int address = d.linkAddress();

    DeviceDataState data;
    ConfigState config;
    // The decoders fill data and config as replies arrive; the later steps read their results from
    // there.
    registerDeviceDataDecoders(engine.decoders(), data, {});
    registerConfigDecoders(engine.decoders(), config);

    // Identity comes first, because its serial number keys the claim, the tables and the marks.
    if (!engine.sendCommand(CmdReadDeviceIdentity, address)) {
        fail(o, requestFailureKind(engine.lastFailure()), QStringLiteral("identity"),
            QStringLiteral("no identity from the controller"));
        return o;
    }
    const DeviceIdentity id =
        decodeDeviceIdentity(engine.replyBuffer(), engine.useTcp() ? kTcpDataOffset : kRtuDataOffset);
    const quint32 serial = quint32(id.serialNumber);
    o.serialNumber = serial;
    o.typeCode = id.typeCode;
    o.protocolVersion = id.versionText;
    // A configured serial that differs stops the reading before anything is claimed or stored.
    if (d.serialNumber && *d.serialNumber != serial) {
        fail(o, QStringLiteral("mismatch"), QStringLiteral("identity"),
            QStringLiteral("serial number %1 where %2 was expected; nothing stored")
                .arg(serial)
                .arg(*d.serialNumber));
        return o;
    }

    // Another master reading this controller (a workstation, a collector that met it under
    // another link) keeps it until it is done.
    ControllerClaim own(db, ControllerClaim::serialKey(serial));
    if (!own.error().isEmpty()) {
        fail(o, QStringLiteral("database"), QStringLiteral("database"), own.error());
        return o;
    }
    // Held by another master: reported ok with readBy, with no failure counted.
    if (!own.taken()) {
        o.ok = true;
        o.readBy = own.holder();
        return o;
    }
    // Creates or finds the per-serial tables whose names the journal downloads use.
    const EnsureTablesResult tables = ensureDeviceTables(db, serial);
    if (!tables.ok) {
        fail(o, QStringLiteral("database"), QStringLiteral("database"), tables.error);
        return o;
    }
    if (publisher_) publisher_->beforeStoring(serial, db);
    // Journals run in the fleet's order. A failing one returns at once, leaving later journals and
    // the signalization unread; one lost to another master lets the rest go on.
    for (const Journal kind : fleet_.journals) {
        if (kind == Journal::Oscillograms) {
            if (!collectOscillograms(engine, db, address, tables.names.OscillogramsTableName, o)) return o;
            continue;
        }
        JournalDownloadSetup setup;
        setup.kind = kind;
        setup.address = address;
        setup.db = &db;
        setup.tableName = tables.names.name(kind);
        setup.quiet = true;
        setup.batchActive = true;
        // No mark means reading from the start. usable drops a mark whose table was emptied.
        setup.known = marks_->usable(serial, kind, db, setup.tableName);
        setup.stop = &stopping_;
        // On a server the mark goes in with the last batch of the records it describes.
        bool marked = false;
        // On a server the mark is written inside the last batch's transaction. An interrupted
        // reading with no record writes nothing there, and marked stays false.
        if (marks_->inDatabase())
            setup.inLastBatch = [&](const JournalMark &last, bool interrupted) {
                if (last.number <= 0 && interrupted) return QString();
                marked = true;
                return marks_->remember(serial, kind, last, db, setup.tableName);
            };
        JournalProgress quiet;
        JournalDownload download(engine, data, quiet);
        const JournalDownloadResult r = download.run(setup);
        CollectedJournal j;
        j.kind = kind;
        j.onDevice = r.deviceCount;
        j.read = r.read;
        j.stored = r.store.stored;
        j.already = r.store.duplicates + r.skipped;
        j.complete = r.complete();
        o.journals.append(j);
        // Every record read is stored: the next cycle reads on after the last one (a reading
        // that stopped before its first record keeps the mark it had).
        if (r.counterRead && r.store.ok() && !r.store.cancelled &&
            (r.last.number > 0 || !r.readingInterrupted) && !marked)
            marks_->remember(serial, kind, r.last, db, setup.tableName);
        if (j.complete) continue;
        const QString where = journalName(kind);
        if (r.otherMaster && r.store.ok() && !r.store.cancelled) {
            // The controller answers: the other journals are taken, this one reads on next time.
            o.journals.last().error = QLatin1String(CliError::kOtherMaster);
            otherMaster(
                o, where, QStringLiteral("%1 of %2 records read are stored").arg(r.read).arg(r.deviceCount));
            continue;
        }
        // Checked in order: a store error, then an interruption that was asked for (a lost device
        // excluded), then a count that could not be read; otherwise the controller stopped
        // answering.
        if (!r.store.ok())
            fail(o, QStringLiteral("database"), where, r.store.error);
        else if (r.store.cancelled || (r.readingInterrupted && !r.deviceLost && stopping_))
            fail(o, QStringLiteral("interrupted"), where,
                QStringLiteral("interrupted after %1 of %2 records; the records read are stored")
                    .arg(r.read)
                    .arg(r.deviceCount));
        else if (!r.counterRead)
            fail(o, requestFailureKind(engine.lastFailure()), where,
                QStringLiteral("the journal count could not be read"));
        else
            fail(o, requestFailureKind(engine.lastFailure()), where,
                QStringLiteral(
                    "the controller stopped answering after %1 of %2 records; the records read are stored")
                    .arg(r.read)
                    .arg(r.deviceCount));
        return o;
    }

    {
        // One operation covers the signalization block and, with a publisher, the live values and
        // device time as well.
        DeviceOperation op(engine, true);
        if (!op.started() || !op.request(CmdReadControlConfig, address) ||
            !readSignalizationBlock(op, address)) {
            fail(o, requestFailureKind(engine.lastFailure()), QStringLiteral("signalization"),
                QStringLiteral("the signalization could not be read"));
            return o;
        }
        // The live values are read only for the broker: the collection itself does not need them.
        if (publisher_ && (!readMainWindowBlocks(op, address) || !op.request(CmdReadDeviceTime, address))) {
            fail(o, requestFailureKind(engine.lastFailure()), QStringLiteral("signalization"),
                QStringLiteral("the live values could not be read"));
            return o;
        }
        op.finish(QString::fromUtf8(LiveTexts::SignalizationLog), QString());
    }
    const SignalizationData &s = data.Signalization;
    o.signalizationRead = true;
    o.alarm = s.AlarmActive;
    // The condition lists come from boxes built with the configuration read just before; true
    // selects alarms and false selects warnings.
    const QVector<BoxState> boxes = signalizationBoxes(s, config.ControlConfigFromDevice);
    o.alarms = tickedConditions(boxes, true);
    o.warnings = tickedConditions(boxes, false);
    o.selfDiagnosisFaults = tickedConditions(
        selfDiagnosisBoxes(s.SelfDiagnosis1, s.SelfDiagnosis2, config.ControlConfigFromDevice), true);

    if (fleet_.clock.enabled) {
        const auto t = readDeviceClock(engine, address);
        if (!t) {
            fail(o, requestFailureKind(engine.lastFailure()), QStringLiteral("clock"),
                QStringLiteral("the clock could not be read"));
            return o;
        }
        // Out-of-range fields give an invalid date, which is reported as a value failure rather
        // than as a drift.
        const QDateTime device(QDate(t->Year, t->Month, t->Day), QTime(t->Hour, t->Minute, t->Second));
        const QDateTime now = clock_.now();
        if (!device.isValid()) {
            fail(o, QStringLiteral("value"), QStringLiteral("clock"),
                QStringLiteral("the controller's clock holds no valid date: ") + deviceClockText(*t));
            return o;
        }
        // Positive when the controller is ahead; e.g. a device time 5 seconds past now gives 5.
        o.clockDriftS = now.secsTo(device);
        // The clock is written only when setting is enabled and the absolute drift exceeds
        // maxDriftS. The time written is taken afresh from the clock.
        if (fleet_.clock.set && std::llabs(*o.clockDriftS) > fleet_.clock.maxDriftS) {
            if (!writeDeviceClock(engine, address, deviceTimeOf(clock_.now(), true))) {
                fail(o, requestFailureKind(engine.lastFailure()), QStringLiteral("clock"),
                    QStringLiteral("the clock could not be set"));
                return o;
            }
            o.clockSet = true;
        }
    }
    if (publisher_) {
        auto live = std::make_shared<LiveReading>();
        live->readAt = clock_.now();
        live->deviceTime = data.DeviceTime;
        live->main = data.MainWindow;
        live->signalization = s;
        live->config = config.ControlConfigFromDevice;
        live->clockDriftS = o.clockDriftS;
        // Without a clock read, the drift comes from the device time read with the live values,
        // measured against readAt.
        if (!live->clockDriftS) {
            const DeviceTimeData &t = data.DeviceTime;
            const QDateTime device(QDate(t.Year, t.Month, t.Day), QTime(t.Hour, t.Minute, t.Second));
            if (device.isValid()) live->clockDriftS = live->readAt.secsTo(device);
        }
        o.live = live;
    }
    // A journal given up to another master leaves the controller failed.
    o.ok = o.failKind.isEmpty();
    return o;
}

bool FleetCollector::collectOscillograms(
    RequestEngine &engine, DatabaseConnection &db, int address, const QString &table, CollectOutcome &o)
{
    // The bulk copy of the oscillograms page: one already stored costs only its date-time block.
    OscillogramProgress quiet;
    const OscillogramCopyResult r = OscillogramDownload(engine, quiet).copyAll(address, db, table, false);
    CollectedJournal j;
    j.kind = Journal::Oscillograms;
    j.onDevice = r.deviceCount;
    // read counts the oscillograms copied plus those skipped as already stored.
    j.read = r.stored + r.skipped;
    j.stored = r.stored;
    j.already = r.skipped;
    j.complete = r.complete();
    o.journals.append(j);
    if (j.complete) return true;
    const QString where = journalName(Journal::Oscillograms);
    // Returning true lets the later journals go on; the controller still ends not ok through
    // failKind.
    if (r.otherMaster && r.storeError.isEmpty()) {
        o.journals.last().error = QLatin1String(CliError::kOtherMaster);
        otherMaster(
            o, where, QStringLiteral("%1 of %2 oscillograms are stored").arg(j.read).arg(r.deviceCount));
        return true;
    }
    if (!r.storeError.isEmpty())
        fail(o, QStringLiteral("database"), where, r.storeError);
    else if (!r.countRead)
        fail(o, requestFailureKind(engine.lastFailure()), where,
            QStringLiteral("the oscillogram count could not be read"));
    else if (r.cancelled && stopping_)
        fail(o, QStringLiteral("interrupted"), where,
            QStringLiteral("interrupted after %1 of %2 oscillograms; those copied are stored")
                .arg(j.read)
                .arg(r.deviceCount));
    else
        fail(o, requestFailureKind(engine.lastFailure()), where,
            QStringLiteral(
                "the controller stopped answering after %1 of %2 oscillograms; those copied are stored")
                .arg(j.read)
                .arg(r.deviceCount));
    // false makes collectOne return at once.
    return false;
}
