#include "journals/wanted_record_read.h"

#include "common/byte_order.h"
#include "frame/device_operation.h"
#include "journals/journal_texts.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"
#include "modbus/request_engine.h"

#include <QRandomGenerator>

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
    const CommandRow *write = findCommandRow(wanted.writeCommand);
    for (int attempt = 1;; ++attempt) {
        int shown = number;
        for (const WantedPart &part : parts) {
            if (!part.read()) return WantedRead::Failed;
            const CommandRow *row = findCommandRow(part.command);
            const bool carried = row && write && row->startRegister == write->startRegister;
            if (!carried && !op.request(wanted.readBackCommand, address)) return WantedRead::Failed;
            shown = firstRegister(engine);
            if (shown != number) break;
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
