// libFuzzer target: any bytes as an event-code file.
#include "database/event_codes_file.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool condition)
{
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const EventCodesParseResult r = parseEventCodes(bytes);
    if (!r.error.isEmpty()) {
        check(r.rows.isEmpty() && r.line > 0);
    } else {
        // Every code once, in range, with a text the events table can hold.
        QSet<int> seen;
        for (const auto &row : r.rows) {
            check(row.first >= 0 && row.first <= 65535 && !seen.contains(row.first));
            check(!row.second.isEmpty() && row.second.size() <= 120);
            check(r.lineOfCode.value(row.first) > 0);
            seen.insert(row.first);
        }
    }
    // The line ends do not matter: LF written as CR LF gives the same codes.
    QByteArray crlf = bytes;
    crlf.replace("\n", "\r\n");
    const EventCodesParseResult again = parseEventCodes(crlf);
    check(again.error.isEmpty() == r.error.isEmpty() && again.rows == r.rows);
    return 0;
}
