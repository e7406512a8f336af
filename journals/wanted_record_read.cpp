#include "journals/wanted_record_read.h"

#include "common/byte_order.h"
#include "frame/device_operation.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"
#include "modbus/request_engine.h"
#include "schema/journal_texts.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QVector>

namespace {

int firstRegister(const RequestEngine &engine)
{
    const int offset = engine.useTcp() ? kTcpDataOffset : kRtuDataOffset;
    return GetWordBE(reinterpret_cast<const uint8_t *>(engine.replyBuffer().constData()) + offset);
}

}  // namespace

WantedRead readWanted(DeviceOperation &op, int address, const WantedRegister &wanted, int number,
    const std::vector<WantedPart> &parts, const std::function<void(int shown, int attempt)> &mismatch)
{
    RequestEngine &engine = op.engine();
    const int offset = engine.useTcp() ? kTcpDataOffset : kRtuDataOffset;
    const CommandRow *write = findCommandRow(wanted.writeCommand);
    auto carried = [write](const CommandRow *row) {
        return row && write && row->startRegister == write->startRegister;
    };
    bool readBack = false;
    for (const WantedPart &part : parts) readBack = readBack || !carried(findCommandRow(part.command));
    for (int attempt = 1;; ++attempt) {
        int shown = number;
        QVector<QByteArray> replies;
        for (const WantedPart &part : parts) {
            if (!part.read()) return WantedRead::Failed;
            const CommandRow *row = findCommandRow(part.command);
            replies << engine.replyBuffer().mid(offset, 2 * (row ? row->registers : 0));
            if (!carried(row) && !op.request(wanted.readBackCommand, address)) return WantedRead::Failed;
            shown = firstRegister(engine);
            if (shown != number) break;
        }
        // A register read back shows what it holds now: another master may have chosen another
        // record and then this one again meanwhile. The parts read once more must be the same.
        for (int i = 0; shown == number && readBack && i < int(parts.size()); ++i) {
            if (!parts[size_t(i)].read()) return WantedRead::Failed;
            if (engine.replyBuffer().mid(offset, replies[i].size()) != replies[i]) shown = kRepliesDiffer;
        }
        if (shown == number) return WantedRead::Ok;
        if (mismatch) mismatch(shown, attempt);
        if (attempt >= kWantedReadTries) return WantedRead::OtherMaster;
        // A pause of random length, longer each time, lets two masters that met fall out of step.
        const int pauseMs = 1 + int(QRandomGenerator::global()->bounded(5u << attempt));
        engine.waitUntil([] { return false; }, pauseMs);
        if (!op.request(wanted.writeCommand, address, recordNumberWords(number))) return WantedRead::Failed;
    }
}
