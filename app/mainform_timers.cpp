// The one-second timer and the entry actions of the main page control.
#include "app/mainform.h"

#include "devices/device_selection_controller.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
const QString kDeviceFamily = QStringLiteral("КТЗ-РПН");
const QString kSocketClosed =
    QStringLiteral("Соединение через сокет закрыто. Необходимо повторное подключение.");
}  // namespace

void TForm1::Timer1Timer()
{
    if (engine_.isClosing()) return;
    const DeviceEntry *device = state.selectedDevice();

    // TCP link supervision of the selected Ethernet device.
    if (device && !device->IPAddress.isEmpty()) {
        if (!engine_.socketConnected() && engine_.socketWasConnected()) {
            engine_.setSocketWasConnected(false);
            const DialogButton answer = showMessage(QStringLiteral("Ошибка"),
                QStringLiteral(
                    "Произошел разрыв соединения с устройством. Возможно устройство было выключено. ") +
                    QStringLiteral("При нажатии кнопки \"ОК\" будет выполнена попытка снова открыть "
                                   "соединение для текущего устройства. ") +
                    QStringLiteral("При нажатии кнопки \"Отмена\" будет выполнен повторный опрос для "
                                   "определения подключенных устройств. ") +
                    QStringLiteral("Перед попыткой нового подключения убедитесь, что устройство включено и "
                                   "начальная загрузка выполнена!"),
                DialogIcon::Error, {DialogButton::Ok, DialogButton::Cancel});
            if (engine_.isClosing()) return;
            if (answer == DialogButton::Ok) {
                if (engine_.socketConnected()) engine_.closeSocket();
                Timer1->stop();
                engine_.clearBreak();
                const bool connected = engine_.connectSocket(
                    state.CurrentIPAddress, static_cast<quint16>(state.settings.Port), kSocketOpenTimeoutMs);
                if (engine_.isClosing()) return;
                Timer1->start();
                if (connected) engine_.setDeviceAnswering(true);
                // Not connected: the question comes again at the next tick.
                engine_.setSocketWasConnected(true);
            } else {
                MenuItemQuestioningClick();
                return;
            }
        }
        if (engine_.socketConnected()) engine_.setSocketWasConnected(true);
    }

    // A survey asked for while an exchange was running.
    if (state.SurveyPending) {
        state.SurveyPending = false;
        Timer1->stop();
        MenuItemQuestioningClick();
        return;
    }

    // The clock display and automatic clock read: ServiceController::clockTick runs on this
    // timer's tick itself.
}

void TForm1::OnPageChanged(int index)
{
    if (index < 0 || index >= kMainPageCount || engine_.isClosing()) return;
    const MainPage p = static_cast<MainPage>(index);
    if (p == MainPage::MainWindow) {
        const DeviceEntry *device = state.selectedDevice();
        if (linkOpen()) {
            if (device && device->DeviceTitle.contains(kDeviceFamily)) {
                state.QuietMode = true;
                GetAllRegularData();
                QCoreApplication::processEvents();
                state.QuietMode = false;
            }
        } else {
            setStatus(kSocketClosed, true);
        }
        return;
    }
    // The other pages' entry actions: each page's controller connects to PageControl itself.
}

void TForm1::GetAllRegularData()
{
    deviceSelection->GetAllRegularData();
}
