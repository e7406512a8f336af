/*
 * Runs the command-line programmer. runBurnixCli parses the options and checks them against the
 * chosen action, then hands list, flash, settings read or settings write to a Cli object. Cli
 * finds the matching HID programmers, takes the single-instance lock and runs each transfer on the
 * chosen device, restarting it after a reset the device asks for. Results and failures go out
 * through BurnixCliOutput, and the value its fail returns becomes the exit status. SIGINT and
 * SIGTERM set a shared flag that each transfer and each restart pause checks.
 */
#include "programmer/burnix_cli.h"

#include "common/bounded_file.h"
#include "programmer/burnix_cli_actions.h"
#include "programmer/burnix_cli_output.h"
#include "programmer/device_search.h"
#include "programmer/hex_file.h"
#include "programmer/programmer_settings.h"
#include "programmer/settings_json.h"
#include "programmer/single_instance.h"
#include "programmer/transfer_job.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <atomic>
#include <csignal>
#include <optional>

#include <unistd.h>

#ifndef BURNIX_VERSION
// The version that --version prints when the build defines none.
#define BURNIX_VERSION "0"
#endif

namespace {

// Handed to every transfer job as its read timeout.
constexpr int kReadTimeoutMs = 1000;
// A device that asks for a reset again and again is given up after this many restarts:
// nobody stands by to close the window's box.
constexpr int kMaxRestarts = 10;
// The largest settings file readJsonFile accepts (1 MiB), from a file or from standard input.
constexpr qint64 kMaxJsonFileSize = 1024 * 1024;

// Set by the signal handler and checked by Transfer::run and the restart pause; runBurnixCli
// clears it before installing the handlers.
std::atomic<bool> gInterrupted {false};

void onSignal(int)
{
    // The handler only raises the flag; the transfer itself decides where it stops.
    gInterrupted = true;
}

// Ctrl+C and SIGTERM end a transfer at its next step, so the device is closed and the
// lock released on the way out.
void catchInterrupts()
{
    // Zero-initialised, so no flags are set, and the emptied mask adds no other signal to block
    // while the handler runs.
    struct sigaction sa { };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// Runs one action against one programmer. The settings come from burnixHome at construction, path_
// is the device lockAndFind chose, and status_ keeps the exit status of the last reported failure.
class Cli
{
public:
    Cli(HidDevice &hid, BurnixCliOutput &out, std::optional<int> device)
        : hid_(hid), out_(out), device_(device), settings_(readProgrammerSettings(burnixHome()))
    { }

    int list();
    int flash(const QString &file);
    int settingsRead();
    int settingsWrite(const QString &file);

private:
    // The programmers present; nullopt after a failure was reported (status in `status_`).
    // None found is a failure unless `noneIsFine` (a listing).
    std::optional<QVector<HidDeviceInfo>> programmers(bool noneIsFine = false);
    bool lockAndFind();
    std::optional<TransferResult> transfer(
        TransferKind kind, const PacketImage &image, const QString &hexFile);
    std::optional<TransferResult> readSettings();
    // Reports through out_ and keeps the status in status_, so callers that only get nullopt or
    // false can still return it.
    int failed(const QString &kind, const QString &message, int status = 1, const QString &hint = {})
    {
        status_ = out_.fail(kind, message, status, hint);
        return status_;
    }

    HidDevice &hid_;
    BurnixCliOutput &out_;
    std::optional<int> device_;
    ProgrammerSettings settings_;
    SingleInstance instance_;
    QString path_;
    int status_ = 0;
    // Counted across every transfer of one action, so the three transfers of a settings write
    // share the kMaxRestarts limit.
    int restarts_ = 0;
};

// index is the position among the matching programmers, the number that --device takes.
QJsonObject deviceJson(const HidDeviceInfo &d, int index)
{
    return {{"index", index}, {"path", d.path}, {"product", d.product}, {"vendor_id", d.vendorId},
        {"product_id", d.productId}};
}

std::optional<QVector<HidDeviceInfo>> Cli::programmers(bool noneIsFine)
{
    // nullopt means the enumeration itself failed, which is not the same as an empty list.
    const auto devices = hid_.enumerate();
    if (!devices) {
        failed(QStringLiteral("hid"), burnix::kPnpFailed);
        return std::nullopt;
    }
    QVector<HidDeviceInfo> found;
    // matchingDevices gives indices into devices of the ones whose names match DeviceNames, in
    // enumeration order.
    for (int i : matchingDevices(*devices, settings_.DeviceNames)) found << devices->at(i);
    // A listing only notes the empty result with a hint and returns an empty vector, so it still
    // prints "0 programmers found".
    if (found.isEmpty() && noneIsFine) {
        out_.note(noDeviceMessage(settings_.DeviceNames));
        out_.note(QStringLiteral("hint: ") + noDeviceHint());
    } else if (found.isEmpty()) {
        failed(QStringLiteral("no-device"), noDeviceMessage(settings_.DeviceNames), 1, noDeviceHint());
        return std::nullopt;
    }
    return found;
}

int Cli::list()
{
    const auto found = programmers(true);
    if (!found) return status_;
    QJsonArray devices;
    QStringList lines;
    for (int i = 0; i < found->size(); ++i) {
        const HidDeviceInfo &d = found->at(i);
        QJsonObject o = deviceJson(d, i);
        // Without --device the last one is used, as the window does.
        o.insert(QStringLiteral("default"), i == found->size() - 1);
        devices.append(o);
        // Index, path, product, then the vendor and product ids as four hex digits each: vendor
        // 0x483 and product 0x5750 give "0483:5750".
        lines << QStringLiteral("%1  %2  %3  %4:%5%6")
                     .arg(i)
                     .arg(d.path, d.product)
                     .arg(d.vendorId, 4, 16, QLatin1Char('0'))
                     .arg(d.productId, 4, 16, QLatin1Char('0'))
                     .arg(i == found->size() - 1 ? QStringLiteral("  (default)") : QString());
    }
    // A listing ends as every stream of several results does: its summary.
    lines << QStringLiteral("%1 programmers found").arg(found->size());
    // summary true marks the last result of the stream.
    out_.result({{"devices", devices}, {"summary", true}}, lines.join(QLatin1Char('\n')));
    return 0;
}

bool Cli::lockAndFind()
{
    // One program owns the programmer at a time, the window or the command line.
    if (!instance_.acquire()) {
        failed(QStringLiteral("busy"), burnix::kAlreadyRunning);
        return false;
    }
    const auto found = programmers();
    if (!found) return false;
    // found is not empty here, because programmers() without noneIsFine fails on empty; with three
    // found, the default index is 2.
    const int index = device_.value_or(static_cast<int>(found->size()) - 1);
    // --device 3 with three programmers found fails here, naming both numbers.
    if (index >= found->size()) {
        failed(QStringLiteral("no-device"),
            QStringLiteral("no programmer number %1: %2 found (burnix-cli list shows them)")
                .arg(index)
                .arg(found->size()));
        return false;
    }
    // Every later hid_.open in this action uses this path.
    path_ = found->at(index).path;
    out_.detail(QStringLiteral("programmer %1: %2").arg(index).arg(path_));
    return true;
}

// Runs one transfer to its end, restarting it after a reset the device asked for (a
// firmware write reloads its file first, as the window does). nullopt: a failure was
// reported.
std::optional<TransferResult> Cli::transfer(
    TransferKind kind, const PacketImage &image, const QString &hexFile)
{
    // A copy, because a firmware write reloads its file into it after a reset and leaves the
    // caller's image as it was.
    PacketImage current = image;
    for (;;) {
        // The device is opened anew for each pass and closed right after run, so it is closed
        // before any report, pause or return.
        if (!hid_.open(path_)) {
            failed(QStringLiteral("open-failed"), burnix::kOpenFailed);
            return std::nullopt;
        }
        Transfer transfer(hid_, makeTransferJob(kind, current, settings_, kReadTimeoutMs));
        const TransferResult r = transfer.run(gInterrupted, [this](int percent) { out_.progress(percent); });
        hid_.close();
        const TransferOutcome o = transferOutcome(kind, r, settings_.MaxNumberOfSerialEvents, hexFile);
        // Checked before o.failed, so an interrupt is reported as "interrupted" whatever the
        // outcome says.
        if (r.end == TransferEnd::Stopped) {
            failed(QStringLiteral("interrupted"), QStringLiteral("interrupted"));
            return std::nullopt;
        }
        if (o.failed) {
            failed(o.kind, o.text);
            return std::nullopt;
        }
        // Every other end (complete, settings read) goes back to the caller to judge.
        if (r.end != TransferEnd::ResetExpected) return r;
        // Pre-incremented: with kMaxRestarts 10, ten restarts run and the eleventh request gives
        // up.
        if (++restarts_ > kMaxRestarts) {
            failed(QStringLiteral("reset-loop"),
                o.text + QStringLiteral(" (%1 restarts, given up)").arg(kMaxRestarts));
            return std::nullopt;
        }
        // A reset is reported as an event in the stream, not as a failure.
        out_.result({{"event", "reset_expected"}, {"message", o.text}}, o.text);
        out_.detail(QStringLiteral("restart %1 of at most %2").arg(restarts_).arg(kMaxRestarts));
        // Sleeps in slices of at most 50 ms so that an interrupt cuts the pause short: a pause of
        // 120 sleeps 50, 50, then 20. After an interrupt the loop goes on and the next run sees
        // the flag.
        for (int left = settings_.PauseBeforeSecondWriteLength; left > 0 && !gInterrupted; left -= 50)
            QThread::msleep(static_cast<unsigned long>(qMin(left, 50)));
        if (kind == TransferKind::FirmwareWrite) {
            // The reload replaces current, and a file error ends with status 2, as an unreadable
            // file does at the start.
            const HexLoadResult reload = loadHexFile(hexFile, settings_.PaketDataLength, current);
            if (!reload.ok) {
                failed(QStringLiteral("file"), reload.error, 2);
                return std::nullopt;
            }
        }
    }
}

int Cli::flash(const QString &file)
{
    // The file is checked before anything is sent.
    PacketImage image;
    const HexLoadResult loaded = loadHexFile(file, settings_.PaketDataLength, image);
    // A bad file ends with status 2 before the lock is taken or the device is touched.
    if (!loaded.ok) return failed(QStringLiteral("file"), loaded.error, 2);
    if (!lockAndFind()) return status_;
    // The stream begins before the transfer, so reset events and progress come before the closing
    // summary.
    out_.beginStream();
    const auto r = transfer(TransferKind::FirmwareWrite, image, file);
    if (!r) return status_;
    // Computed again only for its text, since transfer already returned a result that did not
    // fail.
    const TransferOutcome o = transferOutcome(TransferKind::FirmwareWrite, *r, 0, file);
    out_.result({{"file", file}, {"device", path_}, {"packet_count", image.PacketCount},
                    {"start_address", static_cast<qint64>(image.StartAddress)}, {"restarts", restarts_},
                    {"message", o.text}, {"summary", true}},
        o.text);
    return 0;
}

std::optional<TransferResult> Cli::readSettings()
{
    const auto r = transfer(TransferKind::SettingsRead, PacketImage(), QString());
    if (!r) return std::nullopt;
    // A transfer that ends any other way, complete included, carries no settings description and
    // counts as a failure here.
    if (r->end != TransferEnd::SettingsRead) {
        failed(QStringLiteral("no-settings"), QStringLiteral("the device sent no settings description"));
        return std::nullopt;
    }
    return r;
}

// Text form of the settings JSON: a line for each page and an indented line for each control. A
// value is true/false, "none" for null, or an integer. A number adds its range and a list adds its
// items, e.g. `  3 number 12 (0..100)  "label"`.
QString plainSettings(const QJsonObject &settings)
{
    QStringList lines;
    for (const QJsonValue &pv : settings.value(QStringLiteral("pages")).toArray()) {
        const QJsonObject page = pv.toObject();
        lines << QStringLiteral("page \"%1\"").arg(page.value(QStringLiteral("name")).toString());
        for (const QJsonValue &cv : page.value(QStringLiteral("controls")).toArray()) {
            const QJsonObject c = cv.toObject();
            const QString kind = c.value(QStringLiteral("kind")).toString();
            const QJsonValue v = c.value(QStringLiteral("value"));
            QString value = v.isBool() ? (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                : v.isNull()           ? QStringLiteral("none")
                                       : QString::number(v.toInteger());
            if (kind == QLatin1String("number"))
                value += QStringLiteral(" (%1..%2)")
                             .arg(c.value(QStringLiteral("minimum")).toInteger())
                             .arg(c.value(QStringLiteral("maximum")).toInteger());
            if (kind == QLatin1String("list")) {
                QStringList items;
                for (const QJsonValue &item : c.value(QStringLiteral("items")).toArray())
                    items << QString::number(item.toInteger());
                value += QStringLiteral(" (") + items.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
            QString line =
                QStringLiteral("  %1 %2 %3").arg(c.value(QStringLiteral("index")).toInt()).arg(kind, value);
            const QString label = c.value(QStringLiteral("label")).toString();
            if (!label.isEmpty()) line += QStringLiteral("  \"") + label + QLatin1Char('"');
            lines << line;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

int Cli::settingsRead()
{
    if (!lockAndFind()) return status_;
    const auto r = readSettings();
    if (!r) return status_;
    // Built from the description bytes together with the current values.
    const QJsonObject settings = settingsToJson(r->settings, r->settingsValue);
    out_.result(settings, plainSettings(settings));
    return 0;
}

// The JSON object of a settings file ("-": standard input), or what is wrong with the file.
std::optional<QJsonObject> readJsonFile(const QString &file, QString &why)
{
    // "-" reads standard input; name is only used in the messages.
    const QString name = file == QLatin1String("-") ? QStringLiteral("standard input") : file;
    // Input over 1 MiB, or input that cannot be read, is refused with a reason.
    const BoundedFileContents read = readBoundedInput(file, kMaxJsonFileSize);
    if (read.status != BoundedFileStatus::Ok) {
        why = name + QStringLiteral(": ") + boundedFileReason(read, kMaxJsonFileSize);
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(read.bytes, &error);
    // The parser's error text is added only when there is one; valid JSON that is not an object,
    // such as an array, gets none.
    if (!doc.isObject()) {
        why = name + QStringLiteral(": not a JSON object") +
            (error.error != QJsonParseError::NoError
                    ? QStringLiteral(" (") + error.errorString() + QLatin1Char(')')
                    : QString());
        return std::nullopt;
    }
    // The form of the file is checked before any device is touched.
    if (const QString bad = settingsJsonFormError(doc.object()); !bad.isEmpty()) {
        why = name + QStringLiteral(": ") + bad;
        return std::nullopt;
    }
    return doc.object();
}

// The order is: check the file, take the lock, read the current settings, apply the file, write,
// read back and compare.
int Cli::settingsWrite(const QString &file)
{
    QString why;
    const auto edit = readJsonFile(file, why);
    if (!edit) return failed(QStringLiteral("file"), why, 2);
    if (!lockAndFind()) return status_;
    // The values go into the description the device sends now, so that everything the
    // file does not name stays as the device has it.
    const auto before = readSettings();
    if (!before) return status_;
    // applySettingsJson edits this copy in place; a non-empty return is the reason it refused.
    QByteArray description = before->settings;
    why = applySettingsJson(*edit, description);
    if (!why.isEmpty()) return failed(QStringLiteral("file"), file + QStringLiteral(": ") + why, 2);

    // The packets carry the edited description with the values the device sent and the configured
    // packet length.
    const PacketImage image =
        settingsWriteImage(description, before->settingsValue, settings_.PaketDataLength);
    const auto written = transfer(TransferKind::SettingsWrite, image, QString());
    if (!written) return status_;
    // A reset is already handled inside transfer; any end other than Complete means the device did
    // not confirm.
    if (written->end != TransferEnd::Complete)
        return failed(QStringLiteral("refused"), QStringLiteral("the device did not confirm the settings"));

    const auto after = readSettings();
    if (!after) return status_;
    // The read-back is compared byte for byte with the edited description.
    if (after->settings != description)
        return failed(
            QStringLiteral("mismatch"), QStringLiteral("the settings read back differ from those written"));
    const TransferOutcome o = transferOutcome(TransferKind::SettingsWrite, *written, 0, QString());
    // The result shows what the device holds now, taken from the read-back.
    QJsonObject result = settingsToJson(after->settings, after->settingsValue);
    result.insert(QStringLiteral("message"), o.text);
    out_.result(result, o.text);
    return 0;
}

}  // namespace

// Returns the process exit status: 0 on success, 2 for usage and file errors, and the status fail
// returns for the other failures.
int runBurnixCli(const QStringList &arguments, HidDevice &hid)
{
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList {QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList {QStringLiteral("V"), QStringLiteral("version")});
    const QCommandLineOption quiet(QStringList {QStringLiteral("q"), QStringLiteral("quiet")});
    const QCommandLineOption verbose(QStringList {QStringLiteral("v"), QStringLiteral("verbose")});
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption completion(QStringLiteral("completion"));
    const QCommandLineOption progress(QStringLiteral("progress"));
    const QCommandLineOption device(QStringLiteral("device"), QString(), QStringLiteral("N"));
    // Compacted short options make -qv mean -q -v, which is then refused as both.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.addOptions({help, version, quiet, verbose, json, completion, progress, device});

    const bool parsed = parser.parse(arguments);
    // A script that asked for JSON gets it for a bad argument too.
    const bool wantsJson = parsed ? parser.isSet(json) : arguments.contains(QStringLiteral("--json"));
    const auto verbosity = !parsed ? BurnixCliOutput::Verbosity::Normal
        : parser.isSet(quiet)      ? BurnixCliOutput::Verbosity::Quiet
        : parser.isSet(verbose)    ? BurnixCliOutput::Verbosity::Verbose
                                   : BurnixCliOutput::Verbosity::Normal;
    // Progress is shown only after a clean parse; isatty tells the output whether standard output
    // is a terminal.
    BurnixCliOutput out(wantsJson, parsed && parser.isSet(progress), ::isatty(STDOUT_FILENO), verbosity);
    auto usage = [&](const QString &reason) { return out.fail(QStringLiteral("usage"), reason, 2); };
    if (!parsed) return usage(parser.errorText());
    if (parser.isSet(quiet) && parser.isSet(verbose))
        return usage(QStringLiteral("give one of -q and -v, not both"));
    const QStringList words = parser.positionalArguments();
    const QString command = words.value(0);
    // Looked up before --completion and --help, so "ACTION --help" can show that action's page.
    const BurnixCliAction *action = findBurnixCliAction(command);
    // --completion goes ahead of every other option and is printed raw, not through out.
    if (parser.isSet(completion)) {
        std::fputs(burnixBashCompletion().toUtf8().constData(), stdout);
        return 0;
    }
    if (parser.isSet(help)) {
        // ACTION --help: that action's own page.
        if (!command.isEmpty() && !action) return usage(QStringLiteral("unknown action ") + command);
        std::fputs((action ? burnixCliActionHelp(*action) : burnixCliUsage()).toUtf8().constData(), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        out.result({{"version", BURNIX_VERSION}}, QStringLiteral("burnix-cli " BURNIX_VERSION));
        return 0;
    }
    if (command.isEmpty()) return usage(QStringLiteral("no action"));
    if (!action) return usage(QStringLiteral("unknown action ") + command);
    // --device and --progress are accepted only on actions whose table entry takes them.
    for (const QString &name : {QStringLiteral("device"), QStringLiteral("progress")})
        if (parser.isSet(name) && !burnixActionTakes(*action, name))
            return usage(QStringLiteral("%1 does not take --%2").arg(command, name));
    std::optional<int> deviceIndex;
    if (parser.isSet(device)) {
        bool ok = false;
        const int n = parser.value(device).toInt(&ok);
        // toInt refuses anything that is not a number, and "-1" fails the check, so indices start
        // from 0.
        if (!ok || n < 0) return usage(QStringLiteral("--device needs a number from 0 on"));
        deviceIndex = n;
    }

    // Cleared so that an interrupt caught in an earlier call does not stop this one.
    gInterrupted = false;
    catchInterrupts();
    Cli cli(hid, out, deviceIndex);
    // The word counts must match exactly; "settings read x" falls through to the usage message
    // below.
    if (command == QLatin1String("list") && words.size() == 1) return cli.list();
    if (command == QLatin1String("flash") && words.size() == 2) return cli.flash(words[1]);
    if (command == QLatin1String("settings") && words.size() == 2 && words[1] == QLatin1String("read"))
        return cli.settingsRead();
    if (command == QLatin1String("settings") && words.size() == 3 && words[1] == QLatin1String("write"))
        return cli.settingsWrite(words[2]);
    // Names the words the action's table entry expects, or "no words" when it has none.
    return usage(QStringLiteral("%1 takes %2")
                     .arg(command,
                         QLatin1String(action->words).isEmpty() ? QStringLiteral("no words")
                                                                : QLatin1String(action->words)));
}
