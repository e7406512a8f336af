// The device clock on the configuration page: the read and its text, the two ways of setting
// it, the day check of the date boxes, and the one-second tick.
#include "frame/link_busy_flags.h"
#include "service_fixture.h"

#include "common/clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QTabWidget>

namespace {
// Service fixture whose computer clock is pinned, so the PC time text and the "today" the date
// boxes fall back to are known.
class ClockTest : public ServiceTest
{
protected:
    TForm1 &makeClock()
    {
        TForm1 &f = makeService();
        // The window keeps a pointer to `pinned`. `pinned` is a fixture member, so it outlives the
        // window made in the same test.
        f.setClock(&pinned);
        return f;
    }
    // findText gives -1 for a value not in the list, and -1 empties the box. Each change of index
    // emits the box's signals, so the page's handlers run just as for a user's choice.
    static void choose(QComboBox *box, int value)
    {
        box->setCurrentIndex(box->findText(QString::number(value)));
    }
    // Joins the date boxes as day.month.year without padding, to match the strings the tests
    // build.
    QString dateBoxes(TForm1 &f) const
    {
        const ServiceController &s = *f.service;
        return s.KTZRPNSetDayComboBox->currentText() + '.' + s.KTZRPNSetMonthComboBox->currentText() + '.' +
            s.KTZRPNSetYearComboBox->currentText();
    }
    // 15 June 2025 10:20:37. After a rejected day the boxes are expected back at 15.6.2025.
    PinnedClock pinned {QDateTime(QDate(2025, 6, 15), QTime(10, 20, 37))};
};

TEST_F(ClockTest, ReadShowsTheDeviceClockWithoutHourPadding)
{
    TForm1 &f = makeClock();
    selectSimDevice(f);
    // The main page's clock field, as the live-data page names it.
    auto *mainClock = new QLineEdit(f.page(MainPage::MainWindow));
    mainClock->setObjectName(QStringLiteral("KTZRPNDateTimeEdit"));
    for (const char *cmd : {"set 10 2016", "set 11 3", "set 12 5", "set 13 9", "set 14 7", "set 15 2"})
        ASSERT_TRUE(sim.command(QString::fromLatin1(cmd)).startsWith(QStringLiteral("ok")));
    f.KTZRPNGetNewTimeButtonClick();
    // Day and month are padded, the hour is not: 9:07:02.
    EXPECT_EQ(f.service->KTZRPNDeviceTimeEdit->text(), QStringLiteral("05.03.2016 9:07:02"));
    EXPECT_EQ(mainClock->text(), QStringLiteral("05.03.2016 9:07:02"));
    EXPECT_EQ(f.statusText(), QStringLiteral("Закончено получение данных времени устройства КТЗ-РПН."));
    EXPECT_TRUE(logText().contains(
        QStringLiteral("Чтение данных времени устройства КТЗ-РПН выполнено успешно.\r\n\r\n")));
    // The read also lands in the device data, not only in the edits.
    EXPECT_EQ(f.deviceData().DeviceTime.Second, 2);
    EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy());

    // Busy link: nothing.
    f.service->KTZRPNDeviceTimeEdit->clear();
    // With the socket marked busy, the read must return without touching the edit. The flag is
    // reset afterwards so the fixture's later checks of the link flags hold.
    LinkBusyFlags::set(f.engine(), BusyLinks::Socket, true);
    f.KTZRPNGetNewTimeButtonClick();
    EXPECT_TRUE(f.service->KTZRPNDeviceTimeEdit->text().isEmpty());
    LinkBusyFlags::set(f.engine(), BusyLinks::Socket, false);
}

TEST_F(ClockTest, SetNewTimeSendsSecondZeroAndSyncTheComputersSeconds)
{
    TForm1 &f = makeClock();
    selectSimDevice(f);
    ServiceController &s = *f.service;
    // Year and month are chosen before the day, so the day check runs against February of a leap
    // year.
    choose(s.KTZRPNSetYearComboBox, 2024);
    choose(s.KTZRPNSetMonthComboBox, 2);
    choose(s.KTZRPNSetDayComboBox, 29);
    choose(s.KTZRPNSetHourComboBox, 12);
    choose(s.KTZRPNSetMinuteComboBox, 34);
    EXPECT_TRUE(modal.shown.isEmpty()) << "29 February 2024 is a date";
    QElapsedTimer sinceSet;
    sinceSet.start();
    // Set new time sends the five boxes with second 0.
    s.KTZRPNSetNewTimeButton->click();
    QList<int> regs = sim.registers(10, 6);
    ASSERT_EQ(regs.size(), 6);
    EXPECT_EQ(regs.mid(0, 5), (QList<int> {2024, 2, 29, 12, 34}));
    EXPECT_LE(regs[5], 1 + sinceSet.elapsed() / 1000) << "second 0, run on by the seconds that passed";
    EXPECT_TRUE(modal.wasShown(QStringLiteral("Успешное завершение"),
        QStringLiteral("Конфигурирование данных времени устройства КТЗ-РПН закончено успешно.")));
    EXPECT_EQ(
        f.statusText(), QStringLiteral("Закончено конфигурирование данных времени устройства КТЗ-РПН."));
    EXPECT_TRUE(
        logText().contains(QStringLiteral("Выполнено конфигурирование данных времени устройства КТЗ-РПН.")));

    // Sync sends the pinned computer time 23:58:37. The timer is restarted so the upper bound
    // counts only the seconds since this write.
    pinned.set(QDateTime(QDate(2023, 11, 30), QTime(23, 58, 37)));
    sinceSet.restart();
    s.KTZRPNSinchronizedTimeWithPCButton->click();
    regs = sim.registers(10, 6);
    EXPECT_EQ(regs.mid(0, 5), (QList<int> {2023, 11, 30, 23, 58}));
    EXPECT_GE(regs.value(5), 37);
    // The device must hold at least second 37, and at most 38 plus the whole seconds that passed.
    EXPECT_LE(regs.value(5), 38 + sinceSet.elapsed() / 1000) << "the computer's seconds";
    EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy());

    // Any other sender does nothing.
    modal.clear();
    // The handler checks its sender, so a call with any button other than the sync button shows
    // nothing.
    s.KTZRPNSinchronizedTimeWithPCButtonClick(s.KTZRPNGetNewTimeButton);
    EXPECT_TRUE(modal.shown.isEmpty());
}

TEST_F(ClockTest, AnEmptyBoxSendsNothing)
{
    TForm1 &f = makeClock();
    selectSimDevice(f);
    ServiceController &s = *f.service;
    ASSERT_TRUE(sim.command(QStringLiteral("set 10 2019")).startsWith(QStringLiteral("ok")));
    // Index -1 leaves the hour box empty. The conversion then fails, an input-error dialog is
    // shown and nothing goes out, which register 10 keeping 2019 confirms.
    s.KTZRPNSetHourComboBox->setCurrentIndex(-1);
    s.KTZRPNSetNewTimeButton->click();
    EXPECT_TRUE(f.statusIsRed());
    EXPECT_EQ(f.statusText(),
        QStringLiteral("Прервано конфигурирование данных времени устройства КТЗ-РПН. "
                       "Произошла ошибка при преобразовании данных."));
    ASSERT_EQ(modal.shown.size(), 1);
    EXPECT_EQ(modal.shown[0].caption, QStringLiteral("Ошибка ввода данных"));
    EXPECT_TRUE(
        modal.shown[0].text.startsWith(QStringLiteral("Произошла ошибка преобразования вводимых данных: ")));
    EXPECT_TRUE(
        modal.shown[0].text.endsWith(QStringLiteral(". Проверьте правильность данных в полях ввода.")));
    EXPECT_TRUE(logText().contains(QStringLiteral("Произошла ошибка преобразования вводимых данных: ")));
    EXPECT_EQ(sim.registers(10, 1).value(0), 2019) << "nothing was sent";
    EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy());
}

TEST_F(ClockTest, DayBoxesFollowTheMonthAndLeapYears)
{
    TForm1 &f = makeClock();
    ServiceController &s = *f.service;
    // Each case picks year, month and day, in that order; an empty message means the date is
    // accepted.
    struct Case {
        int year, month, day;  // chosen in this order
        const char *message;   // empty: accepted
    };
    const Case cases[] = {
        {2025, 4, 31, "Значение дня для апреля должно быть в диапазоне от 1 до 30!"},
        {2100, 2, 29, "Значение дня для февраля невисокосного года должно быть в диапазоне от 1 до 28!"},
        {2024, 2, 29, ""},
        {2025, 1, 31, ""},
        {2025, 9, 31, "Значение дня для сентября должно быть в диапазоне от 1 до 30!"},
    };
    for (const Case &c : cases) {
        modal.clear();
        {
            // Blocks the day box's signals while it is reset to 1. This way each year and month
            // change starts from a valid day and only the final day choice can raise the check.
            const QSignalBlocker b(s.KTZRPNSetDayComboBox);
            choose(s.KTZRPNSetDayComboBox, 1);
        }
        choose(s.KTZRPNSetYearComboBox, c.year);
        choose(s.KTZRPNSetMonthComboBox, c.month);
        choose(s.KTZRPNSetDayComboBox, c.day);
        if (!*c.message) {
            EXPECT_TRUE(modal.shown.isEmpty()) << c.day << "." << c.month << "." << c.year;
            EXPECT_EQ(dateBoxes(f), QStringLiteral("%1.%2.%3").arg(c.day).arg(c.month).arg(c.year));
            continue;
        }
        ASSERT_EQ(modal.shown.size(), 1) << c.day << "." << c.month << "." << c.year;
        EXPECT_EQ(modal.shown[0].caption, QStringLiteral("Ошибка ввода значения дня"));
        EXPECT_EQ(modal.shown[0].text, QString::fromUtf8(c.message));
        // After a rejected day all three date boxes go back to the pinned date.
        EXPECT_EQ(dateBoxes(f), QStringLiteral("15.6.2025")) << "back to today";
    }
    // The month changed under a day it does not have.
    modal.clear();
    choose(s.KTZRPNSetYearComboBox, 2025);
    choose(s.KTZRPNSetMonthComboBox, 1);
    choose(s.KTZRPNSetDayComboBox, 31);
    // January 31 is valid. Switching the month to November while 31 is selected must raise the
    // check from the month change itself.
    choose(s.KTZRPNSetMonthComboBox, 11);
    EXPECT_TRUE(modal.wasShown(QStringLiteral("Ошибка ввода значения дня"),
        QStringLiteral("Значение дня для ноября должно быть в диапазоне от 1 до 30!")));
    // Other senders do nothing.
    modal.clear();
    // Day 1 and month 2 are valid. With signals blocked the day becomes 31, leaving 31 February in
    // the boxes. The handler, called with the hour box as its sender, must still show nothing.
    choose(s.KTZRPNSetDayComboBox, 1);
    choose(s.KTZRPNSetMonthComboBox, 2);
    {
        const QSignalBlocker b(s.KTZRPNSetDayComboBox);
        choose(s.KTZRPNSetDayComboBox, 31);
    }
    s.DateValuesChanged(s.KTZRPNSetHourComboBox);
    EXPECT_TRUE(modal.shown.isEmpty());
}

TEST_F(ClockTest, TickShowsTheComputersTimeAndReadsTheClockOnItsPage)
{
    TForm1 &f = makeClock();
    selectSimDevice(f);
    ServiceController &s = *f.service;
    // The device's clock group must sit on the device configuration page inside the Configuration
    // page. The tick only reads the device when that page is active.
    const QWidget *devicePage = f.page(MainPage::Configuration)
                                    ->findChild<QWidget *>(QStringLiteral("KTZRPNDeviceConfigurationPage"));
    ASSERT_NE(devicePage, nullptr);
    EXPECT_TRUE(devicePage->isAncestorOf(s.GroupBox82)) << "on the device configuration page";
    f.Timer1->start();
    // The tick is called directly rather than waited for; Timer1 only has to be running and is
    // stopped at the end.
    s.clockTick();
    EXPECT_EQ(s.KTZRPNPCTimeEdit->text(), QStringLiteral("15.06.2025 10:20:37"));
    // The device edit stays empty because the automatic box is not checked.
    EXPECT_TRUE(s.KTZRPNDeviceTimeEdit->text().isEmpty()) << "not checked, not on its page";

    s.KTZRPNGetDeviceTimeAutomaticallyCheckBox->setChecked(true);
    s.clockTick();
    // Checked, but the Configuration page is not the active one, so the device clock is still not
    // read.
    EXPECT_TRUE(s.KTZRPNDeviceTimeEdit->text().isEmpty()) << "another page is shown";

    f.setPageTabVisible(MainPage::Configuration, true);
    f.setActivePage(MainPage::Configuration);
    // Moves the pinned clock one second on, so the PC time must show 10:20:38 and the device clock
    // must now be read.
    pinned.advanceSecs(1);
    s.clockTick();
    EXPECT_EQ(s.KTZRPNPCTimeEdit->text(), QStringLiteral("15.06.2025 10:20:38"));
    EXPECT_FALSE(s.KTZRPNDeviceTimeEdit->text().isEmpty()) << "on its page with \"Автоматически\"";

    // A device of another family gets no clock.
    s.KTZRPNPCTimeEdit->clear();
    // With a title naming another family, the tick leaves even the computer's time empty.
    f.state.DeviceTable[1].DeviceTitle = QStringLiteral("127.0.0.1 (другое)");
    s.clockTick();
    EXPECT_TRUE(s.KTZRPNPCTimeEdit->text().isEmpty());
    f.Timer1->stop();
}
}  // namespace
