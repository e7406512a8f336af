/*
 * Defines the progress and log texts of the two live reads and the functions that send their
 * requests. Each function sends through a DeviceOperation that the caller has already started,
 * addressed to the given link address.
 */
#include "livedata/live_reads.h"

#include "frame/device_operation.h"
#include "modbus/command_table.h"

namespace LiveTexts {
const char *const MainWindowRunning = "Идет получение данных главного окна устройства КТЗ-РПН.";
const char *const MainWindowDone = "Закончено получение данных главного окна устройства КТЗ-РПН.";
const char *const MainWindowLog = "Чтение данных главного окна устройства КТЗ-РПН выполнено успешно.";
const char *const SignalizationRunning = "Идет получение данных сигнализации устройства КТЗ-РПН.";
const char *const SignalizationDone = "Закончено получение данных сигнализации устройства КТЗ-РПН.";
const char *const SignalizationLog = "Чтение данных сигнализации устройства КТЗ-РПН выполнено успешно.";
}  // namespace LiveTexts

// The three blocks go in a fixed order; the first failure stops the loop, so later blocks are not
// requested.
bool readMainWindowBlocks(DeviceOperation &op, int address)
{
    for (int type : {CmdReadMainWindow1, CmdReadMainWindow2, CmdReadMainWindow3})
        if (!op.request(type, address)) return false;
    return true;
}

// A single request whose result is returned as is.
bool readSignalizationBlock(DeviceOperation &op, int address)
{
    return op.request(CmdReadSignalization, address);
}
