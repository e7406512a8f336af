/*
 * Splits a switching record's counter text at each ';' into up to fifty integers, and names a
 * counter's calculated field from the journal description's pattern.
 */
#include "schema/switch_counters.h"

#include "schema/journal_schema.h"

// "3;x;7" gives 3, then 0 for the non-number, then 0 for "7", which has no ';', and every later
// item stays 0.
std::array<int, kSwitchCounterCount> switchCounters(const QString &text)
{
    std::array<int, kSwitchCounterCount> out {};
    int start = 0;
    for (int k = 0; k < kSwitchCounterCount; ++k) {
        const int end = text.indexOf(QLatin1Char(';'), start);
        if (end < 0) break;  // the rest is missing or not terminated
        bool ok = false;
        const int v = QStringView(text).mid(start, end - start).trimmed().toInt(&ok);
        out[size_t(k)] = ok ? v : 0;
        start = end + 1;
    }
    return out;
}

int switchCounterItem(const QString &text, int k)
{
    // An index outside 1..50 gives 0 without parsing.
    if (k < 1 || k > kSwitchCounterCount) return 0;
    return switchCounters(text)[size_t(k - 1)];
}

QString switchCounterFieldName(int k, int drive)
{
    return journalDescription(Journal::Switchings).counters.fieldName.arg(k).arg(drive);
}
