#pragma once
// The controller's clock as one text for machine-read output (ISO 8601, local, no zone):
// 2016-03-05T09:07:02.000.
#include "devicedata/records.h"

#include <QLatin1Char>
#include <QString>

inline QString deviceTimeIso(const DeviceTimeData &t)
{
    return QStringLiteral("%1-%2-%3T%4:%5:%6.000")
        .arg(t.Year, 4, 10, QLatin1Char('0'))
        .arg(t.Month, 2, 10, QLatin1Char('0'))
        .arg(t.Day, 2, 10, QLatin1Char('0'))
        .arg(t.Hour, 2, 10, QLatin1Char('0'))
        .arg(t.Minute, 2, 10, QLatin1Char('0'))
        .arg(t.Second, 2, 10, QLatin1Char('0'));
}
