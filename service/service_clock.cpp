// The device clock on the configuration page: read, set (from the boxes or the computer),
// the day check of the date boxes, and Timer1's share.
#include "service/service_controller.h"

#include "common/clock.h"
#include "frame/device_operation.h"
#include "frame/widgets.h"
#include "frame/window_link_address.h"
#include "frame/workbench.h"
#include "modbus/command_table.h"
#include "service/clock_requests.h"
#include "service/device_clock.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace {
// Substring looked for in the selected device's title; clockTick does nothing for other devices.
const QString kDeviceFamily = QStringLiteral("КТЗ-РПН");

// Lists every integer from `from` to `to` inclusive as text, so index i holds from + i.
QComboBox *numberBox(const char *objectName, int from, int to)
{
    auto *box = named(new QComboBox, objectName);
    for (int v = from; v <= to; ++v) box->addItem(QString::number(v));
    return box;
}

void select(QComboBox *box, int value)
{
    // Looked up by text, so a value the box lacks, such as a year past kLastClockYear, leaves the
    // current choice unchanged.
    const int i = box->findText(QString::number(value));
    if (i >= 0) box->setCurrentIndex(i);
}

// The integer of a box's text, or the reason it is none.
bool boxValue(const QComboBox *box, int *value, QString *error)
{
    bool ok = false;
    *value = box->currentText().trimmed().toInt(&ok);
    // On failure the message quotes the box text as shown, before trimming.
    if (!ok) *error = QStringLiteral("'%1' не является целым числом").arg(box->currentText());
    return ok;
}
}  // namespace

void ServiceController::buildClockGroup()
{
    // Builds the clock group once, from the constructor: places it on a configuration page, seeds
    // the set boxes from the clock and connects the handlers.
    GroupBox82 = named(new QGroupBox(QStringLiteral("Время")), "GroupBox82");
    KTZRPNDeviceTimeEdit = named(new QLineEdit, "KTZRPNDeviceTimeEdit");
    KTZRPNDeviceTimeEdit->setReadOnly(true);
    KTZRPNGetNewTimeButton =
        named(new QPushButton(QStringLiteral("Получить время устройства")), "KTZRPNGetNewTimeButton");
    KTZRPNGetDeviceTimeAutomaticallyCheckBox =
        named(new QCheckBox(QStringLiteral("Автоматически")), "KTZRPNGetDeviceTimeAutomaticallyCheckBox");
    KTZRPNPCTimeEdit = named(new QLineEdit, "KTZRPNPCTimeEdit");
    KTZRPNPCTimeEdit->setReadOnly(true);
    KTZRPNSetDayComboBox = numberBox("KTZRPNSetDayComboBox", 1, 31);
    KTZRPNSetMonthComboBox = numberBox("KTZRPNSetMonthComboBox", 1, 12);
    // The year box spans the same range that parseDeviceClockWords accepts.
    KTZRPNSetYearComboBox = numberBox("KTZRPNSetYearComboBox", kFirstClockYear, kLastClockYear);
    KTZRPNSetHourComboBox = numberBox("KTZRPNSetHourComboBox", 0, 23);
    KTZRPNSetMinuteComboBox = numberBox("KTZRPNSetMinuteComboBox", 0, 59);
    KTZRPNSinchronizedTimeWithPCButton =
        named(new QPushButton(QStringLiteral("Синхронизировать с ПК")), "KTZRPNSinchronizedTimeWithPCButton");
    KTZRPNSetNewTimeButton =
        named(new QPushButton(QStringLiteral("Задать новое время")), "KTZRPNSetNewTimeButton");

    auto *grid = new QGridLayout(GroupBox82);
    grid->addWidget(new QLabel(QStringLiteral("Время устройства")), 0, 0);
    grid->addWidget(KTZRPNDeviceTimeEdit, 0, 1);
    grid->addWidget(KTZRPNGetNewTimeButton, 0, 2);
    grid->addWidget(KTZRPNGetDeviceTimeAutomaticallyCheckBox, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Время ПК")), 1, 0);
    grid->addWidget(KTZRPNPCTimeEdit, 1, 1);
    auto *setting = named(new QGroupBox(QStringLiteral("Установка времени")), "KTZRPNSetTimeGroupBox");
    auto *row = new QHBoxLayout(setting);
    // Labels and boxes in display order; there is no seconds box, so a set from the boxes writes
    // second 0.
    const std::pair<const char *, QComboBox *> boxes[] = {{"День", KTZRPNSetDayComboBox},
        {"Месяц", KTZRPNSetMonthComboBox}, {"Год", KTZRPNSetYearComboBox}, {"Час", KTZRPNSetHourComboBox},
        {"Минута", KTZRPNSetMinuteComboBox}};
    for (const auto &b : boxes) {
        row->addWidget(new QLabel(QString::fromUtf8(b.first)));
        row->addWidget(b.second);
    }
    row->addWidget(KTZRPNSinchronizedTimeWithPCButton);
    row->addWidget(KTZRPNSetNewTimeButton);
    row->addStretch(1);
    grid->addWidget(setting, 2, 0, 1, 5);
    grid->setColumnStretch(4, 1);

    // On the device configuration page, above its buttons; the configuration page itself
    // when that page is not there.
    QWidget *config = wb_.page(MainPage::Configuration);
    QWidget *devicePage = config->findChild<QWidget *>(QStringLiteral("KTZRPNDeviceConfigurationPage"));
    auto *layout = qobject_cast<QBoxLayout *>(devicePage ? devicePage->layout() : config->layout());
    // Index 1 puts the group after the device page's first item, and on the configuration page it
    // goes last; without a box layout, a new QVBoxLayout on the configuration page takes it.
    if (layout)
        layout->insertWidget(devicePage ? 1 : layout->count(), GroupBox82);
    else
        (new QVBoxLayout(config))->addWidget(GroupBox82);

    // Hour and minute are seeded only here; the date boxes go through setDateBoxesToToday, which
    // the day check also uses to reset them.
    const QDateTime now = wb_.clock().now();
    select(KTZRPNSetHourComboBox, now.time().hour());
    select(KTZRPNSetMinuteComboBox, now.time().minute());
    setDateBoxesToToday();

    connect(
        KTZRPNGetNewTimeButton, &QPushButton::clicked, this, &ServiceController::KTZRPNGetNewTimeButtonClick);
    // Both set buttons share one handler, which tells them apart by the captured button pointer.
    for (QPushButton *b : {KTZRPNSinchronizedTimeWithPCButton, KTZRPNSetNewTimeButton})
        connect(b, &QPushButton::clicked, this, [this, b] { KTZRPNSinchronizedTimeWithPCButtonClick(b); });
    // Only the three date boxes trigger the day check; the hour and minute lists hold valid values
    // only.
    for (QComboBox *b : {KTZRPNSetDayComboBox, KTZRPNSetMonthComboBox, KTZRPNSetYearComboBox})
        connect(b, &QComboBox::currentIndexChanged, this, [this, b] { DateValuesChanged(b); });
}

void ServiceController::setDateBoxesToToday()
{
    const QDate today = wb_.clock().now().date();
    // Signals stay blocked while selecting, so DateValuesChanged does not check a half-updated
    // date such as today's day 31 with an old month of 4.
    const QSignalBlocker d(KTZRPNSetDayComboBox), m(KTZRPNSetMonthComboBox), y(KTZRPNSetYearComboBox);
    select(KTZRPNSetDayComboBox, today.day());
    select(KTZRPNSetMonthComboBox, today.month());
    select(KTZRPNSetYearComboBox, today.year());
}

void ServiceController::DateValuesChanged(QObject *sender)
{
    if (sender != KTZRPNSetDayComboBox && sender != KTZRPNSetMonthComboBox && sender != KTZRPNSetYearComboBox)
        return;
    bool okDay = false, okMonth = false, okYear = false;
    const int day = KTZRPNSetDayComboBox->currentText().toInt(&okDay);
    const int month = KTZRPNSetMonthComboBox->currentText().toInt(&okMonth);
    const int year = KTZRPNSetYearComboBox->currentText().toInt(&okYear);
    // Non-numeric text is ignored here; boxValue reports it when the time is set.
    if (!okDay || !okMonth || !okYear) return;
    const QString message = dayOutOfRangeMessage(day, month, year);
    if (message.isEmpty()) return;
    wb_.showMessage(QStringLiteral("Ошибка ввода значения дня"), message, DialogIcon::Error);
    // After the message all three boxes return to today; for example, day 31 with month 4 shows
    // the range 1 to 30 and then resets.
    setDateBoxesToToday();
}

void ServiceController::showDeviceClock(const DeviceTimeData &t)
{
    const QString text = deviceClockText(t);
    KTZRPNDeviceTimeEdit->setText(text);
    // The main page's clock field, when the main page has been built.
    if (auto *edit =
            wb_.page(MainPage::MainWindow)->findChild<QLineEdit *>(QStringLiteral("KTZRPNDateTimeEdit")))
        edit->setText(text);
}

void ServiceController::KTZRPNGetNewTimeButtonClick()
{
    RequestEngine &e = wb_.engine();
    // When started() is false nothing is sent; finish is reached only after a successful read.
    DeviceOperation op(
        e, wb_.state.QuietMode, QStringLiteral("Идет получение данных времени устройства КТЗ-РПН."));
    if (!op.started()) return;
    const std::optional<DeviceTimeData> t =
        readDeviceClock(e, windowLinkAddress(e, wb_.state.CurrentDeviceAddress));
    if (!t) return;
    // The read value goes into the device data as well as into both clock fields.
    wb_.deviceData().DeviceTime = *t;
    showDeviceClock(*t);
    op.finish(QStringLiteral("Чтение данных времени устройства КТЗ-РПН выполнено успешно."),
        QStringLiteral("Закончено получение данных времени устройства КТЗ-РПН."));
}

void ServiceController::KTZRPNSinchronizedTimeWithPCButtonClick(QObject *sender)
{
    if (sender != KTZRPNSinchronizedTimeWithPCButton && sender != KTZRPNSetNewTimeButton) return;
    RequestEngine &e = wb_.engine();
    // Unlike the read, this operation is never quiet, whatever QuietMode holds.
    DeviceOperation op(e, false, QStringLiteral("Идет конфигурирование времени устройства КТЗ-РПН."));
    if (!op.started()) return;

    DeviceTimeData t;
    if (sender == KTZRPNSinchronizedTimeWithPCButton) {
        t = deviceTimeOf(wb_.clock().now(), true);
    } else {
        QString error;
        // Read year first; the && chain stops at the first box that fails, so `error` names that
        // box's text.
        const bool ok = boxValue(KTZRPNSetYearComboBox, &t.Year, &error) &&
            boxValue(KTZRPNSetMonthComboBox, &t.Month, &error) &&
            boxValue(KTZRPNSetDayComboBox, &t.Day, &error) &&
            boxValue(KTZRPNSetHourComboBox, &t.Hour, &error) &&
            boxValue(KTZRPNSetMinuteComboBox, &t.Minute, &error);
        // This path does not check the date against the calendar; that check runs when a date box
        // changes.
        t.Second = 0;
        // On a bad box, the handler fails the operation, logs the reason and asks the engine to
        // break, then shows the message; nothing is written.
        if (!ok) {
            op.fail(QStringLiteral(
                "Прервано конфигурирование данных времени устройства КТЗ-РПН. Произошла ошибка "
                "при преобразовании данных."));
            e.AddProtocolString(QStringLiteral("Произошла ошибка преобразования вводимых данных: ") + error);
            e.RequestBreakProc();
            wb_.showMessage(QStringLiteral("Ошибка ввода данных"),
                QStringLiteral("Произошла ошибка преобразования вводимых данных: ") + error +
                    QStringLiteral(". Проверьте правильность данных в полях ввода."),
                DialogIcon::Error);
            return;
        }
    }
    // A failed write returns before the success lines, message and status.
    if (!writeDeviceClock(e, windowLinkAddress(e, wb_.state.CurrentDeviceAddress), t)) return;
    op.release();
    e.log().addTimeLine();
    e.AddProtocolString(QStringLiteral("Выполнено конфигурирование данных времени устройства КТЗ-РПН."));
    e.AddProtocolString(QString());
    wb_.showMessage(QStringLiteral("Успешное завершение"),
        QStringLiteral("Конфигурирование данных времени устройства КТЗ-РПН закончено успешно."),
        DialogIcon::Information);
    wb_.setStatus(QStringLiteral("Закончено конфигурирование данных времени устройства КТЗ-РПН."));
}

bool ServiceController::clockGroupShown() const
{
    // Every tab on the way up is the current one (the page control's and the configuration
    // pages'); the window need not be on screen.
    for (const QWidget *w = GroupBox82; w && w != wb_.mainWindow(); w = w->parentWidget()) {
        // Only parents that are QStackedWidgets matter (a QTabWidget keeps its pages in one), and
        // each must be showing the widget on the path.
        if (const auto *stack = qobject_cast<const QStackedWidget *>(w->parentWidget()))
            if (stack->currentWidget() != w) return false;
    }
    // A group that was never placed has no parent and counts as hidden.
    return GroupBox82->parentWidget() != nullptr;
}

void ServiceController::clockTick()
{
    RequestEngine &e = wb_.engine();
    // Timer1 stops itself for a survey; the selection may be gone afterwards.
    if (e.isClosing() || (timer1_ && !timer1_->isActive())) return;
    const DeviceEntry *device = wb_.state.selectedDevice();
    // Unless a device is selected, regular polling is allowed and the title names the family,
    // nothing is updated, the PC time field included.
    if (!device || !e.regularPollAllowed() || !device->DeviceTitle.contains(kDeviceFamily)) return;
    KTZRPNPCTimeEdit->setText(deviceClockText(wb_.clock().now()));
    // An automatic read needs all four conditions: the group on the visible tab path, an answering
    // device, an open link and the ticked checkbox.
    if (clockGroupShown() && e.deviceAnswering() && wb_.linkOpen() &&
        KTZRPNGetDeviceTimeAutomaticallyCheckBox->isChecked())
        KTZRPNGetNewTimeButtonClick();
}
