#pragma once
// The reads of the live data, shared by the main page and ktzrpn-cli watch: each sends its
// requests inside an operation already started and stops at the first that fails (the
// engine has reported it).
#include <QString>

class DeviceOperation;

namespace LiveTexts {
extern const char *const MainWindowRunning;  // "Идет получение данных главного окна ..."
extern const char *const MainWindowDone;  // "Закончено получение данных главного окна ..."
extern const char *const MainWindowLog;  // "Чтение данных главного окна ... выполнено успешно."
extern const char *const SignalizationRunning;
extern const char *const SignalizationDone;
extern const char *const SignalizationLog;
}  // namespace LiveTexts

// The three blocks of the main window: header and drive 1, drive 2, drive 3, whatever the
// number of drives.
bool readMainWindowBlocks(DeviceOperation &op, int address);
// The signalization words (registers 16..29).
bool readSignalizationBlock(DeviceOperation &op, int address);
