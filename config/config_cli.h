#pragma once
// The work of ktzrpn-cli's configuration actions, on a link the caller has opened; the caller
// prints the results (cli/config_file_actions.cpp):
//   config read [--json]      both blocks and the firmware name; --json gives
//                             {"device": {...}, "control": {..., "Drives": [{"Drive": 1, ...}, ...]}}
//                             by field name
//   config write FILE.json|- [--force]
//                             the same JSON (either block, any subset of fields; a field left out
//                             keeps the device's value); every value is converted before anything
//                             is sent, and each block written is read back and compared.
//   config save FILE.txt|-    the configuration text file of the window's save, read from the device
//                             ("-": the file's bytes on standard output; not with --json)
//   config load FILE.txt|- [--force]
//                             that file checked line by line, then both blocks written and read back
// A file whose serial number is not the device's is refused unless --force. The file a write
// or load takes is read (bounded) and checked before the link is opened.
// With --json the caller prints one object: {"ok":true,"device":...,"control":...}
// for read (write takes it back as it is), {"ok":true,"written":[...]} for write and load,
// {"ok":true,"file":PATH} for save; a failure after a block was written carries "written".
#include "common/atomic_file.h"
#include "config/config_codec.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <functional>

class RequestEngine;

// How the caller reports failures (both return the exit status) and results.
struct ConfigCliReport {
    // kind: usage, file, value, mismatch
    std::function<int(const QString &kind, const QString &message, int status)> fail;
    // The engine's request `what` got no accepted reply.
    std::function<int(const QString &what)> requestFailed;
    // Fields every later failure's JSON object carries ("written": the blocks already written
    // and read back equal).
    std::function<void(const QJsonObject &fields)> failureFields;
    // Fills the device type and protocol version texts of a saved file from the device;
    // false when it got no answer (already reported through requestFailed's status).
    std::function<bool(EditorTexts *texts, int *status)> identity;
    // read: both blocks by field name.
    std::function<void(const QJsonObject &device, const QJsonObject &control)> readDone;
    // write and load: a block written and read back equal; then all the blocks written.
    std::function<void(const QString &block)> blockWritten;
    std::function<void(const QJsonArray &written)> writeDone;
    // save -: the file's bytes on standard output; false with `error` when they did not all go.
    std::function<bool(const QByteArray &bytes, QString *error)> toStandardOutput;
    // save FILE: the file written.
    std::function<void(const QString &path)> saved;
};

// A configuration action's words, checked, and the file it takes, read and checked: all before
// any link is opened.
struct ConfigCommand {
    enum class Verb { Read, Write, Save, Load };
    Verb verb = Verb::Read;
    QString path;
    bool force = false;
    QJsonObject device, control;  // write: the blocks given
    bool hasDevice = false, hasControl = false;
    EditorTexts fileTexts;          // load: the editor texts of the file
    ProtectedFiles protectedFiles;  // save: the open databases, never written over
};

// The reason the words after "config" are bad, or empty.
QString configActionWordsError(const QStringList &words);

// Fills `command` from the words after "config"; 0, or the exit status of the failure it
// reported (2: usage or file).
int prepareConfigCommand(const QStringList &words, ConfigCommand *command, const ConfigCliReport &report);

// Exit status: 0 done; 1 no answer, or the device kept something else (the mismatch message);
// 2 a value that does not fit (the field is named) or a file of another serial number without
// --force: nothing is sent; a file that cannot be saved.
int runConfigCommand(
    const ConfigCommand &command, RequestEngine &engine, int address, const ConfigCliReport &report);

// The configuration as `config save` writes it, read from the device: the identity texts
// (report.identity), both blocks and the firmware name. 0, or the status of the failure
// reported.
int readConfigurationTexts(
    RequestEngine &engine, int address, const ConfigCliReport &report, EditorTexts *texts);
