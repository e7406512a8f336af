#pragma once
// The device survey without windows, for the command line: the scanner of the window's survey
// on a link of its own, giving the controllers found. The words and the printing are the
// command line's (cli/survey_action.cpp).
#include "frame/main_form_state.h"

#include <QString>
#include <QVector>

#include <functional>

class RequestEngine;
class SerialLink;
class SurveyObserver;

// Opens the serial port for the survey (the program's own port code): the link, or nullptr
// with `error` set.
using SurveySerialOpener =
    std::function<SerialLink *(const QString &path, int baud, RequestEngine &engine, QString *error)>;

struct SurveyRunOptions {
    QString serialPath;  // the serial line, or
    int baud = 115200;
    QString tcpPrefix;  // "A.B.C." of the Ethernet range
    int port = 0;       // 0: the settings' port
    QString skip;       // last bytes not to probe ("1-49,53")
    int timeoutMs = 0;  // 0: the settings' wait for each reply
};

// The reason the options do not make one survey, or empty.
QString surveyOptionsError(const SurveyRunOptions &o);

struct SurveyRunResult {
    QString portError;  // the serial port could not be opened: why (nothing was probed)
    QVector<DeviceEntry> devices;
};

// Probes the serial line (addresses 1..247) or the Ethernet range, telling `observer` as the
// window's survey tells its progress window.
SurveyRunResult runSurvey(
    const SurveyRunOptions &o, const SurveySerialOpener &openSerial, SurveyObserver &observer);
