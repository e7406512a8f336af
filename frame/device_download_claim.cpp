/*
 * Takes the database lock on the selected controller before a download, trying again every 300 ms
 * while a collector holds it. Without an open shared-collection database or a selected device, an
 * empty claim comes back at once. Each try builds a new claim keyed by the serial number: a taken
 * one is returned, one with an error gives an empty claim, and a held one names its holder in red
 * status and the log.
 */
#include "frame/device_download_claim.h"

#include "database/controller_claim.h"
#include "database/database_connection.h"
#include "frame/workbench.h"
#include "modbus/request_engine.h"

#include <QEventLoop>
#include <QHostInfo>
#include <QTimer>

namespace {
// How often the window asks again for a controller a collector holds.
constexpr int kClaimRetryMs = 300;
}  // namespace

std::unique_ptr<ControllerClaim> claimSelectedDevice(Workbench &wb)
{
    DatabaseConnection *db = wb.database();
    const DeviceEntry *device = wb.state.selectedDevice();
    if (!db || !db->sharesCollection() || !db->isOpen() || !device)
        return std::make_unique<ControllerClaim>();
    // The name a collector that finds the lock held prints.
    ControllerClaim::nameSession(*db, QStringLiteral("ORB_KTZRPN ") + QHostInfo::localHostName());
    RequestEngine &e = wb.engine();
    QString said;
    for (;;) {
        auto claim =
            std::make_unique<ControllerClaim>(*db, ControllerClaim::serialKey(quint32(device->SerialNumber)));
        if (claim->taken()) {
            // Clears the red waiting text only when one was shown.
            if (!said.isEmpty()) wb.setStatus(QString(), false);
            return claim;
        }
        if (!claim->error().isEmpty()) {
            // A server that does not answer fails the storing later, with its own message.
            return std::make_unique<ControllerClaim>();
        }
        const QString text = QStringLiteral(
            "Устройство КТЗ-РПН сейчас опрашивает сборщик «%1». Загрузка начнется, когда он закончит.")
                                 .arg(claim->holder());
        // The text is shown and logged again only when the holder's name changes.
        if (text != said) {
            said = text;
            wb.setStatus(text, true);
            e.AddProtocolString(text);
        }
        if (e.isClosing() || e.breakRequested()) return nullptr;
        QEventLoop wait;
        QTimer::singleShot(kClaimRetryMs, &wait, &QEventLoop::quit);
        // The wake signal lets a cancel or close end the wait early instead of after the timer.
        QObject::connect(&e, &RequestEngine::wake, &wait, [&] {
            if (e.isClosing() || e.breakRequested()) wait.quit();
        });
        wait.exec();
        if (e.isClosing() || e.breakRequested()) return nullptr;
    }
}
