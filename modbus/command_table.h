#pragma once
// The fixed set of Modbus commands the workstation sends, searched in table order.
#include <QString>

enum CommandType : int {
    CmdNone = 0,
    CmdReadMainWindow1 = 300,
    CmdReadMainWindow2 = 301,
    CmdReadMainWindow3 = 302,
    CmdReadSignalization = 310,
    CmdReadDeviceTime = 320,
    CmdWriteDeviceTime = 321,
    CmdReadDeviceConfig = 331,
    CmdReadControlConfig = 330,
    CmdReadFirmwareConfig = 332,
    CmdReadCoeffsConfig = 342,
    CmdWriteDeviceConfig = 340,
    CmdWriteControlConfig = 341,
    CmdReadEventRecordsNumber = 350,
    CmdSetEventRecordNumber = 351,
    CmdReadEventRecord = 352,
    CmdReadArchiveRecordsNumber = 360,
    CmdSetArchiveRecordNumber = 361,
    CmdReadArchiveRecord = 362,
    CmdReadSwitchRecordsNumber = 365,
    CmdSetSwitchRecordNumber = 366,
    CmdReadSwitchRecord1 = 367,
    CmdReadSwitchRecord2 = 368,
    CmdReadSwitchRecord3 = 370,
    CmdReadSwitchRecordNumber = 371,
    CmdReadDeviceIdentity = 400,
    CmdReadRegisterGroup = 380,
    CmdWriteRegisterGroup = 390,
    CmdReadOscillogramsNumber = 450,
    CmdSetOscillogramNumber = 451,
    CmdReadOscillogramDateTime = 452,
    CmdReadOscillogramData = 453,
    CmdReadOscillogramNumber = 454,
};

enum CommandKind : int { KindRead = 0, KindWrite = 1 };

struct CommandRow {
    int type;
    const char *identifier;   // e.g. "CmdReadMainWindow1"
    const char *name;         // the log text, UTF-8
    int kind;                 // KindRead (function 3) or KindWrite (function 16)
    int startRegister;        // -1: supplied by the manual command
    int registers;            // -1: supplied by the manual command
    const char *successText;  // the exchange-log line of an accepted, valid reply
};

constexpr int kCommandTableSize = 32;
extern const CommandRow CommandTable[kCommandTableSize];

// The row of a type, or nullptr when the table has none.
const CommandRow *findCommandRow(int type);
// The row whose identifier is `identifier`, or nullptr.
const CommandRow *findCommandRowByIdentifier(const QString &identifier);

QString GetCommandInfoFromCommandType(int type);
// Register count of a read row; -1 for a write row and an unknown type.
int GetCommandRegsNumberFromCommandType(int type);
