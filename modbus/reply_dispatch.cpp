/*
 * Checks the function and first bytes of a reply against the table row of the command sent, and
 * gives that row's success text.
 */
#include "modbus/reply_dispatch.h"

#include "modbus/command_table.h"

bool isReplyValidForCommand(
    const QByteArray &reply, int functionOffset, int commandType, const ManualCommandFields &manual)
{
    const CommandRow *row = findCommandRow(commandType);
    // Unknown commands, and replies too short to hold a function and one byte, are invalid.
    if (!row || reply.size() < functionOffset + 2) return false;
    const auto f = static_cast<uint8_t>(reply[functionOffset]);
    const auto b1 = static_cast<uint8_t>(reply[functionOffset + 1]);
    if (row->kind == KindRead) {
        // The byte count must be twice the registers: a 125-register read expects 250. A manual
        // group read takes its count from the manual fields.
        const int registers = commandType == CmdReadRegisterGroup ? manual.count : row->registers;
        return f == 3 && b1 == registers * 2;
    }
    if (reply.size() < functionOffset + 3) return false;
    const auto b2 = static_cast<uint8_t>(reply[functionOffset + 2]);
    const int start = commandType == CmdWriteRegisterGroup ? manual.start : row->startRegister;
    // A write reply echoes the start register high byte first, so start 0x0123 expects 01 23.
    return f == 16 && b1 == ((start >> 8) & 0xFF) && b2 == (start & 0xFF);
}

QString successTextOfCommand(int commandType)
{
    const CommandRow *row = findCommandRow(commandType);
    return row ? QString::fromUtf8(row->successText) : QString();
}
