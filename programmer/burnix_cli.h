#pragma once
// burnix-cli: the programmer without a window, on the same core as Burnix (HEX image,
// transfer, settings description, parameters.ini, single instance).
//   burnix-cli list [--json]
//   burnix-cli flash FILE.hex [--device N] [--progress] [--json]
//   burnix-cli settings read [--device N] [--json]
//   burnix-cli settings write FILE.json [--device N] [--json]
// Exit status: 0 done, 1 failed, 2 bad arguments or a bad file.
#include "programmer/hid_device.h"

#include <QStringList>

// `arguments` as QCoreApplication::arguments() gives them (the program first). `hid` is
// the device access: hidapi in the program, the simulated boot loader in the tests.
int runBurnixCli(const QStringList &arguments, HidDevice &hid);
