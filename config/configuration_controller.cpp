// Construction and wiring of the configuration pages, and the operations with the device.
#include "config/configuration_controller.h"

#include "config/config_compare.h"
#include "config/config_decoders.h"
#include "config/configuration_pages.h"
#include "frame/device_operation.h"
#include "frame/window_link_address.h"
#include "frame/workbench.h"
#include "modbus/command_table.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QPushButton>

namespace {

// Turns the UTF-8 literals of this file into QString; the messages and status texts depend on it.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Used both in the protocol line and in the message box of showConversionError, each time followed
// by the encoder's error text.
const char *const ConversionErrorText = "Произошла ошибка преобразования вводимых данных: ";

}  // namespace

ConfigurationController::ConfigurationController(Workbench &wb, QObject *parent) : QObject(parent), wb_(wb)
{
    // The decoders get wb_.config(). The handlers below show wb_.config() after each read request,
    // so they depend on this registration having been done.
    registerConfigDecoders(wb_.engine().decoders(), wb_.config());

    QWidget *page = wb_.page(MainPage::Configuration);
    // pages_ is created as a child of the configuration page, so Qt's parent tree owns it, and the
    // defaulted destructor does not delete it.
    pages_ = new ConfigurationPages(page);
    pages_->setObjectName(QStringLiteral("KTZRPNConfigurationPages"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    // The phase coefficients are a service tool: they live on the hidden debugging page.
    QWidget *debug2 = wb_.page(MainPage::Debug2);
    // In a box layout the panel goes in at position 0, above whatever Debug2 already holds. Any
    // other layout appends it, and a page without a layout gets a new vertical one.
    if (auto *box = qobject_cast<QBoxLayout *>(debug2->layout()))
        box->insertWidget(0, pages_->coefficientsPanel());
    else if (debug2->layout())
        debug2->layout()->addWidget(pages_->coefficientsPanel());
    else
        (new QVBoxLayout(debug2))->addWidget(pages_->coefficientsPanel());
    // Must run after pages_ exists, because every button and combo lookup goes through it.
    connectControls();
}

ConfigurationController::~ConfigurationController() = default;

void ConfigurationController::connectControls()
{
    // A button missing from the pages is skipped with no error. The handler is called through a
    // member pointer, so a bool result is dropped.
    auto button = [this](const char *name, auto handler) {
        if (auto *b = pages_->controlAs<QPushButton>(QLatin1String(name)))
            connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    using C = ConfigurationController;
    button("KTZRPNGetDeviceConfigureInfoFromDeviceButton",
        &C::KTZRPNGetDeviceConfigureInfoFromDeviceButtonClick);
    button("KTZRPNSetDeviceConfigureInfoToDeviceButton", &C::KTZRPNSetDeviceConfigureInfoToDeviceButtonClick);
    button("KTZRPNSetInitDeviceValuesButton", &C::KTZRPNSetInitDeviceValuesButtonClick);
    button("KTZRPNGetControlConfigureInfoFromDeviceButton",
        &C::KTZRPNGetControlConfigureInfoFromDeviceButtonClick);
    button(
        "KTZRPNSetControlConfigureInfoToDeviceButton", &C::KTZRPNSetControlConfigureInfoToDeviceButtonClick);
    button("KTZRPNSetInitControlValuesButton", &C::KTZRPNSetInitControlValuesButtonClick);
    button("KTZRPNGetCoeffsConfigureInfoFromDeviceButton",
        &C::KTZRPNGetCoeffsConfigureInfoFromDeviceButtonClick);
    button("KTZRPNGetDeviceConfigureInfoFromDatabaseButton",
        &C::KTZRPNGetDeviceConfigureInfoFromDatabaseButtonClick);
    button("KTZRPNSetDeviceConfigureInfoToDatabaseButton",
        &C::KTZRPNSetDeviceConfigureInfoToDatabaseButtonClick);
    button("KTZRPNGetControlConfigureInfoFromDatabaseButton",
        &C::KTZRPNGetControlConfigureInfoFromDatabaseButtonClick);
    button("KTZRPNSetControlConfigureInfoToDatabaseButton",
        &C::KTZRPNSetControlConfigureInfoToDatabaseButtonClick);

    // Only the user's choices run the editor's rules: `activated` is not emitted when the
    // program selects an item.
    auto choice = [this](const QString &name, void (C::*handler)(QObject *)) {
        // A combo that is not found is skipped, like a missing button.
        if (QComboBox *c = combo(name))
            connect(c, &QComboBox::activated, this, [this, c, handler] { (this->*handler)(c); });
    };
    // Each drive's combos connect to the handler named with 0, and the combo itself is passed as
    // its argument.
    for (int d = 0; d < kConfigDriveCount; ++d) {
        const QString n = QString::number(d);
        choice(QStringLiteral("KTZRPNConfiguringOilTemperatureSensorType%1ComboBox").arg(n),
            &C::KTZRPNConfiguringOilTemperatureSensorType0ComboBoxChange);
        choice(QStringLiteral("KTZRPNConfiguringIsShkafTemperatureSensorUsed%1ComboBox").arg(n),
            &C::KTZRPNConfiguringIsShkafTemperatureSensorUsed0ComboBoxChange);
        choice(QStringLiteral("KTZRPNConfiguringCurrentSensorType%1ComboBox").arg(n),
            &C::KTZRPNConfiguringCurrentSensorType0ComboBoxChange);
        choice(QStringLiteral("KTZRPNConfiguringMomentSensorType%1ComboBox").arg(n),
            &C::KTZRPNConfiguringMomentSensorType0ComboBoxChange);
    }
    // Connected without an argument, unlike the per-drive combos.
    if (QComboBox *c = combo(QStringLiteral("KTZRPNConfiguringDrivesNumberComboBox")))
        connect(c, &QComboBox::activated, this, [this] { KTZRPNConfiguringDrivesNumberComboBoxChange(); });
    if (QComboBox *c = combo(QStringLiteral("KTZRPNModbusAddressComboBox")))
        connect(c, &QComboBox::activated, this, [this] { DeviceAddressChanged(); });
    // KTZRPNShowSensorsConfiguration runs on every controlEditorsLoaded, so the sensor rules apply
    // after each fill of the control editors.
    connect(pages_, &ConfigurationPages::controlEditorsLoaded, this,
        &ConfigurationController::KTZRPNShowSensorsConfiguration);
}

QComboBox *ConfigurationController::combo(const QString &name) const
{
    return pages_->controlAs<QComboBox>(name);
}

int ConfigurationController::linkAddress()
{
    // Computed again for every request from wb_.state.CurrentDeviceAddress through the engine.
    return windowLinkAddress(wb_.engine(), wb_.state.CurrentDeviceAddress);
}

bool ConfigurationController::KTZRPNGetDeviceConfigureInfoFromDeviceButtonClick()
{
    MainFormState &s = wb_.state;
    DeviceOperation op(
        wb_.engine(), s.QuietMode, u("Идет чтение конфигурационных данных устройства КТЗ-РПН."));
    // If the operation cannot start, false is returned and nothing is requested.
    if (!op.started()) return false;
    // Nothing is shown unless both blocks came.
    if (!op.request(CmdReadDeviceConfig, linkAddress()) || !op.request(CmdReadFirmwareConfig, linkAddress()))
        return false;
    // Shown from DeviceConfigFromDevice, which the registered decoders fill, after both reads have
    // succeeded.
    pages_->showDeviceConfig(wb_.config().DeviceConfigFromDevice);
    op.finish(u("Чтение конфигурационных данных устройства КТЗ-РПН выполнено успешно."),
        u("Закончено чтение конфигурационных данных устройства КТЗ-РПН."));
    return true;
}

bool ConfigurationController::KTZRPNGetControlConfigureInfoFromDeviceButtonClick()
{
    MainFormState &s = wb_.state;
    DeviceOperation op(
        wb_.engine(), s.QuietMode, u("Идет чтение конфигурационных данных контроля устройства КТЗ-РПН."));
    // The read is skipped when the operation did not start, because || stops at the first true
    // operand.
    if (!op.started() || !op.request(CmdReadControlConfig, linkAddress())) return false;
    pages_->showControlConfig(wb_.config().ControlConfigFromDevice);  // sensor rules applied after it
    // The coefficients are copied from the same record that was just shown, so ServiceCoefficients
    // matches the editors.
    wb_.config().ServiceCoefficients = coefficientsOf(wb_.config().ControlConfigFromDevice);
    op.finish(u("Чтение конфигурационных данных контроля устройства КТЗ-РПН выполнено успешно."),
        u("Закончено чтение конфигурационных данных контроля устройства КТЗ-РПН."));
    return true;
}

bool ConfigurationController::KTZRPNGetCoeffsConfigureInfoFromDeviceButtonClick()
{
    MainFormState &s = wb_.state;
    DeviceOperation op(wb_.engine(), s.QuietMode,
        u("Идет чтение конфигурационных данных коэффициентов устройства КТЗ-РПН."));
    if (!op.started() || !op.request(CmdReadCoeffsConfig, linkAddress())) return false;
    // Only the coefficients panel is refreshed, from ControlConfigFromDevice. ServiceCoefficients
    // is then copied from that same record.
    pages_->showCoefficients(wb_.config().ControlConfigFromDevice);
    wb_.config().ServiceCoefficients = coefficientsOf(wb_.config().ControlConfigFromDevice);
    op.finish(u("Чтение конфигурационных данных коэффициентов устройства КТЗ-РПН выполнено успешно."),
        u("Закончено чтение конфигурационных данных коэффициентов устройства КТЗ-РПН."));
    return true;
}

void ConfigurationController::showConversionError(const QString &redStatus, const QString &error)
{
    RequestEngine &engine = wb_.engine();
    // The true argument marks this status as an error, as in the mismatch branches.
    wb_.setStatus(redStatus, true);
    engine.AddProtocolString(u(ConversionErrorText) + error);
    // Breaks off the engine's current request sequence before the message box appears.
    engine.RequestBreakProc();
    // Cleared, so success boxes shown later are no longer suppressed.
    wb_.state.SuppressSuccessMessages = false;
    wb_.showMessage(u("Ошибка ввода данных"),
        u(ConversionErrorText) + error + u(". Проверьте правильность данных в полях ввода."),
        DialogIcon::Error);
}

bool ConfigurationController::KTZRPNSetDeviceConfigureInfoToDeviceButtonClick()
{
    MainFormState &s = wb_.state;
    RequestEngine &engine = wb_.engine();
    // Starts with false instead of s.QuietMode, unlike the read handlers.
    DeviceOperation op(engine, false, u("Идет конфигурирование данных устройства КТЗ-РПН."));
    if (!op.started()) return false;
    // Encoding happens only after the operation has started. A conversion error ends it through
    // showConversionError before anything is sent.
    const ConfigEncodeResult built = pages_->encodeDeviceConfig();
    if (!built.ok) {
        showConversionError(u("Прервано конфигурирование данных устройства КТЗ-РПН. Произошла ошибка при "
                              "преобразовании данных."),
            built.error);
        return false;
    }
    // DeviceConfigSent is decoded from the same bytes that are sent, so the comparison below
    // checks exactly what went out.
    decodeBuiltDeviceConfig(built.data, wb_.config().DeviceConfigSent);
    // Any failed write or read returns false right away, with no comparison and no mismatch
    // message.
    if (!op.request(CmdWriteDeviceConfig, linkAddress(), built.data)) return false;
    wb_.setStatus(u("Идет чтение конфигурационных данных устройства КТЗ-РПН."));
    if (!op.request(CmdReadDeviceConfig, linkAddress())) return false;

    // The read-back has refilled DeviceConfigFromDevice, which is compared field by field with
    // what was sent.
    const int code = deviceConfigMismatch(wb_.config().DeviceConfigSent, wb_.config().DeviceConfigFromDevice);
    if (code == kNoConfigMismatch) {
        engine.log().addTimeLine();
        engine.AddProtocolString(
            u("При сравнении данных конфигурирования устройства КТЗ-РПН в устройстве и в "
              "программе данные совпали. Конфигурирование завершено успешно."));
        // The operation is released before the closing protocol lines and the message box.
        op.release();
        engine.log().addTimeLine();
        engine.AddProtocolString(u("Выполнено конфигурирование данных устройства КТЗ-РПН."));
        engine.AddProtocolString(QString());
        // Only the success box depends on SuppressSuccessMessages; the mismatch box below is
        // always shown.
        if (!s.SuppressSuccessMessages)
            wb_.showMessage(u("Успешное завершение"),
                u("Конфигурирование данных устройства КТЗ-РПН закончено успешно."), DialogIcon::Information);
        wb_.setStatus(u("Закончено конфигурирование данных устройства КТЗ-РПН."));
        return true;
    }
    engine.log().addTimeLine();
    engine.AddProtocolString(u("Обнаружено несовпадение при сравнении данных конфигурирования устройства "
                               "КТЗ-РПН в устройстве и в программе."));
    wb_.setStatus(u("Несовпадение при сравнении данных конфигурирования устройства КТЗ-РПН. Конфигурирование "
                    "выполнить не удалось."),
        true);
    wb_.showMessage(u("Ошибка записи данных конфигурирования"),
        u("Обнаружено несовпадение при сравнении данных конфигурирования устройства КТЗ-РПН в устройстве и в "
          "программе. Конфигурирование выполнить не удалось."),
        DialogIcon::Error);
    op.release();
    // deviceMismatchMessage turns the nonzero code into the protocol line that names the
    // difference.
    engine.AddProtocolString(deviceMismatchMessage(code));
    engine.AddProtocolString(u("Конфигурирование данных устройства КТЗ-РПН выполнить не удалось."));
    engine.AddProtocolString(QString());
    return false;
}

bool ConfigurationController::KTZRPNSetControlConfigureInfoToDeviceButtonClick()
{
    MainFormState &s = wb_.state;
    RequestEngine &engine = wb_.engine();
    // Same sequence as the device write, for the control block, with ControlConfigSent and
    // ControlConfigFromDevice.
    DeviceOperation op(engine, false, u("Идет конфигурирование данных контроля устройства КТЗ-РПН."));
    if (!op.started()) return false;
    const ConfigEncodeResult built = pages_->encodeControlConfig();
    if (!built.ok) {
        showConversionError(
            u("Прервано конфигурирование данных контроля устройства КТЗ-РПН. Произошла ошибка "
              "при преобразовании данных."),
            built.error);
        return false;
    }
    // ControlConfigSent is decoded from the exact bytes that are written next.
    decodeBuiltControlConfig(built.data, wb_.config().ControlConfigSent);
    if (!op.request(CmdWriteControlConfig, linkAddress(), built.data)) return false;
    wb_.setStatus(u("Идет чтение конфигурационных данных контроля устройства КТЗ-РПН."));
    if (!op.request(CmdReadControlConfig, linkAddress())) return false;

    // The code is nonzero when the read-back control block differs from what was sent.
    const int code =
        controlConfigMismatch(wb_.config().ControlConfigSent, wb_.config().ControlConfigFromDevice);
    if (code == kNoConfigMismatch) {
        engine.log().addTimeLine();
        engine.AddProtocolString(u("При сравнении данных конфигурирования контроля устройства КТЗ-РПН в "
                                   "устройстве и в программе данные совпали. Конфигурирование завершено "
                                   "успешно."));
        op.release();
        engine.log().addTimeLine();
        engine.AddProtocolString(u("Выполнено конфигурирование данных контроля устройства КТЗ-РПН."));
        engine.AddProtocolString(QString());
        // This success box is likewise skipped when SuppressSuccessMessages is set.
        if (!s.SuppressSuccessMessages)
            wb_.showMessage(u("Успешное завершение"),
                u("Конфигурирование данных контроля устройства КТЗ-РПН закончено успешно."),
                DialogIcon::Information);
        wb_.setStatus(u("Закончено конфигурирование данных контроля устройства КТЗ-РПН."));
        return true;
    }
    engine.log().addTimeLine();
    engine.AddProtocolString(u("Обнаружено несовпадение при сравнении данных конфигурирования контроля "
                               "устройства в устройстве и в программе."));
    wb_.setStatus(u("Несовпадение при сравнении данных конфигурирования устройства. Конфигурирование "
                    "выполнить не удалось."),
        true);
    wb_.showMessage(u("Ошибка записи данных конфигурирования"),
        u("Обнаружено несовпадение при сравнении данных конфигурирования устройства в устройстве и в "
          "программе. "
          "Конфигурирование выполнить не удалось."),
        DialogIcon::Error);
    op.release();
    // controlMismatchMessage turns the code into its protocol line.
    engine.AddProtocolString(controlMismatchMessage(code));
    engine.AddProtocolString(u("Конфигурирование выполнить не удалось."));
    engine.AddProtocolString(QString());
    return false;
}

void ConfigurationController::KTZRPNSetInitDeviceValuesButtonClick()
{
    // The pages put the defaults into the device editors.
    pages_->loadDeviceDefaults();
}

void ConfigurationController::KTZRPNSetInitControlValuesButtonClick()
{
    pages_->loadControlDefaults();  // sensor rules applied after it
}
