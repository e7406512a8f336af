/*
 * Connects two debug buttons and two menu actions to a save handler and a load handler. Saving
 * first reads both configuration blocks from the device into the pages, then writes the pages'
 * texts to a text file. Loading reads a size-bounded file, verifies every line and confirms the
 * serial number. It then fills the pages and writes the device block and then the control block to
 * the device.
 */
#include "config/config_file_controller.h"

#include "common/atomic_file.h"
#include "common/bounded_file.h"
#include "common/clock.h"
#include "config/config_file.h"
#include "config/configuration_controller.h"
#include "config/configuration_pages.h"
#include "frame/debug_buttons.h"
#include "frame/workbench.h"

#include <QAction>
#include <QFileInfo>
#include <QPushButton>

namespace {

// Converts this file's UTF-8 literals, which hold Cyrillic text, into QString.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// A description and a pattern separated by a bar, passed as the filter to both file dialogs.
const char *const kFilter = "Текстовые файлы (*.txt)|*.txt";
const char *const kErrorCaption = "Ошибка";
const char *const kLoadResult = "Запись данных конфигурации в устройство КТЗ-РПН из файла";

}  // namespace

ConfigFileController::ConfigFileController(
    Workbench &wb, ConfigurationController &configuration, ConfigFileFrame frame, QObject *parent)
    : QObject(parent), wb_(wb), configuration_(configuration), frame_(std::move(frame))
{
    // The buttons are added to the Debug2 page. The menu actions are looked up by objectName and
    // connected only when present.
    QWidget *debug = wb_.page(MainPage::Debug2);
    connect(addDebugButton(debug, "KTZRPNSaveConfigurationToFileButton",
                u("Сохранить конфигурацию из устройства в файл")),
        &QPushButton::clicked, this, [this] { KTZRPNSaveConfigurationToFileButtonClick(); });
    connect(addDebugButton(debug, "KTZRPNWriteConfigurationFromFileToDeviceButton",
                u("Записать конфигурацию из файла в устройство")),
        &QPushButton::clicked, this, [this] { KTZRPNWriteConfigurationFromFileToDeviceButtonClick(); });
    QWidget *w = wb_.mainWindow();
    if (auto *a = w->findChild<QAction *>(QStringLiteral("SaveConfigToFileMenu")))
        connect(a, &QAction::triggered, this, [this] { SaveConfigToFileMenuClick(); });
    if (auto *a = w->findChild<QAction *>(QStringLiteral("LoadConfigFromFileMenu")))
        connect(a, &QAction::triggered, this, [this] { LoadConfigFromFileMenuClick(); });
}

// The menu items run the same handlers as the debug buttons.
void ConfigFileController::SaveConfigToFileMenuClick()
{
    KTZRPNSaveConfigurationToFileButtonClick();
}

void ConfigFileController::LoadConfigFromFileMenuClick()
{
    KTZRPNWriteConfigurationFromFileToDeviceButtonClick();
}

// The device block is read first and the control block only if that read succeeds; either failure
// stops before any file dialog.
bool ConfigFileController::KTZRPNSaveConfigurationToFileButtonClick()
{
    // The file is written only from what both reads have just shown.
    if (!configuration_.KTZRPNGetDeviceConfigureInfoFromDeviceButtonClick() ||
        !configuration_.KTZRPNGetControlConfigureInfoFromDeviceButtonClick()) {
        wb_.showMessage(u("Ошибка сохранения конфигурации"),
            u("Невозможно сохранение текущей конфигурации устройства КТЗ-РПН в файл. Устройство недоступно!"),
            DialogIcon::Error);
        return false;
    }
    // With no selected device the proposed name carries serial 0, and the serial is taken as
    // unsigned 32-bit.
    const DeviceEntry *entry = wb_.state.selectedDevice();
    const QDateTime now = wb_.clock().now();
    const QString proposed = frame_.programDirectory() + QLatin1Char('/') +
        proposedConfigFileName(entry ? quint32(entry->SerialNumber) : 0, now);
    // The warning below is the one question before a file is written over.
    QString path = dialogs().saveFileName(
        u("Выбрать файл для записи конфигурации"), proposed, u(kFilter), OverwriteQuestion::ByCaller);
    if (path.isEmpty()) return false;
    // A name without an extension gets .txt, e.g. "conf" becomes "conf.txt", while "conf.cfg" is
    // kept.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".txt");
    // Both messages only inform, and the write goes on whatever the answer.
    if (QFileInfo::exists(path))
        wb_.showMessage(u("Предупреждение"),
            u("Файл конфигурации с этим именем существует. Он будет записан заново."), DialogIcon::Warning);
    else
        wb_.showMessage(u("Информация"), u("Файла конфигурации с таким именем нет. Он будет создан."),
            DialogIcon::Information);

    ConfigurationPages *pages = configuration_.pages();
    // Both pages' editor texts are joined into one map because configFileLines takes every line's
    // editor from a single map.
    EditorTexts texts = pages->deviceTexts();
    texts.insert(pages->controlTexts());
    const QByteArray bytes = configFileBytes(configFileLines(texts, configFileDateTimeText(now)));
    // Written to a temporary file beside it and moved over it only when complete, so a failure
    // leaves an existing file as it was.
    const FileWriteFailure failure = writeWholeFile(path, bytes, wb_.openDatabaseFiles());
    // The error message appends the failure's own text after the generic one.
    if (failure.kind != FileWriteFailure::None) {
        wb_.showMessage(u(kErrorCaption),
            u("Файл не может быть создан. Возможно сформированное для файла имя с учетом пути слишком "
              "длинное!") +
                QLatin1Char('\n') + failure.russianText(),
            DialogIcon::Error);
        return false;
    }
    const QString done = u("Закончено сохранение текущей конфигурации устройства КТЗ-РПН в файл");
    wb_.setStatus(done + QLatin1Char('.'));
    wb_.showMessage(u("Успешное сохранение конфигурации"),
        done + QStringLiteral("  ") + QFileInfo(path).absoluteFilePath() + QLatin1Char('!'),
        DialogIcon::Information);
    return true;
}

// Returns true without asking when the serials match; otherwise only a Yes answer agrees. With no
// selected device the file's serial is compared with 0.
bool ConfigFileController::serialNumberAgreed(qint64 fileSerialNumber)
{
    const DeviceEntry *entry = wb_.state.selectedDevice();
    const qint64 device = entry ? quint32(entry->SerialNumber) : 0;
    if (fileSerialNumber == device) return true;
    return wb_.showMessage(u("Предупреждение"),
               u("Серийный номер в файле конфигурации (%1) не совпадает с серийным номером выбранного "
                 "устройства КТЗ-РПН (%2). Записать конфигурацию из файла в устройство?")
                   .arg(fileSerialNumber)
                   .arg(device),
               DialogIcon::Warning, {DialogButton::Yes, DialogButton::No}) == DialogButton::Yes;
}

bool ConfigFileController::KTZRPNWriteConfigurationFromFileToDeviceButtonClick()
{
    // Nothing is loaded unless frame_.accessCode() returns true.
    if (!frame_.accessCode()) return false;
    const QString path = dialogs().openFileName(
        u("Выбрать файл для чтения конфигурации"), frame_.programDirectory(), u(kFilter));
    if (path.isEmpty()) return false;
    // Opened for reading only: a read-only file loads.
    const BoundedFileContents read = readBoundedFile(path, kMaxConfigFileBytes);
    // A file that is not regular or exceeds kMaxConfigFileBytes is reported as not a configuration
    // file, and any other failed read as a missing file.
    if (read.status == BoundedFileStatus::NotRegular || read.status == BoundedFileStatus::TooLarge) {
        wb_.showMessage(u(kErrorCaption),
            u("Выбранный файл не является файлом конфигурации устройства КТЗ-РПН!"), DialogIcon::Error);
        return false;
    }
    if (read.status != BoundedFileStatus::Ok) {
        wb_.showMessage(
            u(kErrorCaption), u("Файла конфигурации с таким именем не существует!"), DialogIcon::Error);
        return false;
    }
    const ConfigFileVerdict verdict = readConfigFile(read.bytes);
    if (verdict.damagedLine >= 0) {
        // The number shown is the zero-based index returned by firstDamagedConfigLine.
        wb_.showMessage(u(kErrorCaption),
            u("Выбранный файл конфигурации для устройства КТЗ-РПН испорчен! Номер первой испорченной строки "
              "= ") +
                QString::number(verdict.damagedLine),
            DialogIcon::Error);
        return false;
    }
    if (!serialNumberAgreed(verdict.serialNumber)) return false;

    MainFormState &s = wb_.state;
    // The flag is set across the two writes so that only the single result message below shows; it
    // is cleared once that message returns.
    s.SuppressSuccessMessages = true;
    // The pages are filled first; the two writes take no texts as arguments and so work from what
    // the pages now hold.
    configuration_.pages()->setTexts(verdict.texts);
    // The writes' own return values tell the outcome; a write skipped on a busy link failed.
    const bool ok = configuration_.KTZRPNSetDeviceConfigureInfoToDeviceButtonClick() &&
        configuration_.KTZRPNSetControlConfigureInfoToDeviceButtonClick();
    const QString name = QStringLiteral("  ") + QFileInfo(path).absoluteFilePath() + QStringLiteral("  ");
    wb_.showMessage(QStringLiteral("ORB_KTZRPN"),
        u(kLoadResult) + name + (ok ? u("выполнена успешно!") : u("выполнить не удалось!")),
        ok ? DialogIcon::Information : DialogIcon::Error);
    s.SuppressSuccessMessages = false;
    return ok;
}
