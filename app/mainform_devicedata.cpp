// The main window's device records: decoders registered with the engine, event texts from
// the working database.
#include "app/mainform.h"

#include "database/database_connection.h"
#include "database/event_codes.h"
#include "devicedata/decoders.h"

void TForm1::setupDeviceData()
{
    registerDeviceDataDecoders(
        engine_.decoders(), deviceData_, [this](int code) { return eventCodes_.value(code); });
}

void TForm1::reloadEventCodes()
{
    QString error;
    eventCodes_ = loadEventCodes(*ADOConnection1, &error);
}
