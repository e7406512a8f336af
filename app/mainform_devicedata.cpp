// The main window's device records and configuration: decoders registered with the engine,
// event texts from the working database, the configuration pages on their page.
#include "app/mainform.h"

#include "config/config_decoders.h"
#include "config/configuration_pages.h"
#include "database/database_connection.h"
#include "database/event_codes.h"
#include "devicedata/decoders.h"

#include <QBoxLayout>

void TForm1::setupDeviceData()
{
    RegisterDeviceDataDecoders(
        engine_.decoders, state.deviceData, [this](int code) { return eventCodes_.value(code); });
    RegisterConfigDecoders(engine_.decoders, state.config);

    ConfigPages = new ConfigurationPages(page(MainPage::Configuration));
    ConfigPages->setObjectName(QStringLiteral("KTZRPNConfigurationPages"));
    auto *layout = new QVBoxLayout(page(MainPage::Configuration));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ConfigPages);
    // The phase coefficients are a service tool: they live on the hidden debugging page.
    if (auto *debug2 = qobject_cast<QBoxLayout *>(page(MainPage::Debug2)->layout()))
        debug2->insertWidget(0, ConfigPages->coefficientsPanel());
}

void TForm1::reloadEventCodes()
{
    QString error;
    eventCodes_ = loadEventCodes(*ADOConnection1, &error);
}
