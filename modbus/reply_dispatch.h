#pragma once
// Validation of an accepted reply against the command in progress, and the table of
// decoders that the data and configuration subsystems fill.
#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

// A decoder reads registers from `reply` starting at `dataOffset` (register k at +2k).
using RegisterDecoder = std::function<void(const QByteArray &reply, int dataOffset)>;

class DecoderTable
{
public:
    void set(int commandType, RegisterDecoder decoder) { decoders_.insert(commandType, std::move(decoder)); }
    const RegisterDecoder *find(int commandType) const
    {
        auto it = decoders_.constFind(commandType);
        return it == decoders_.constEnd() ? nullptr : &it.value();
    }

private:
    QHash<int, RegisterDecoder> decoders_;
};

// What the manual register command supplies for the register-group rows.
struct ManualCommandFields {
    int start = 0;
    int count = 0;
};

// True when the reply matches the command: for a read, function 3 and a byte count of twice
// the row's registers; for a write, function 16 and the echoed start register.
bool isReplyValidForCommand(
    const QByteArray &reply, int functionOffset, int commandType, const ManualCommandFields &manual);

// The exchange-log success line of a command type (empty for an unknown type).
QString successTextOfCommand(int commandType);
