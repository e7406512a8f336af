// The program settings and Ethernet dialogs run from the "Сервис" menu and the start window,
// worked through their controls: fill, field checks with their exact messages, what is
// applied on "Применить", the exchange log switched on, off and moved, and the settings file
// written at close.
#include "app/program_parameters.h"
#include "common/ini_file.h"
#include "dialog_script.h"
#include "mainform_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

// Turns a UTF-8 source literal into a QString, so the Cyrillic captions, texts and station names
// compare equal to the strings the dialogs produce.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// A decimal number written with the locale's separator ("0,1" in Russian, "0.1" in C).
QString dec(const char *text)
{
    // The default QLocale is read at each call, so expected values follow whatever locale the run
    // uses: "60.0001" becomes "60,0001" under a comma locale and stays as it is otherwise.
    return QString::fromLatin1(text).replace('.', QLocale().decimalPoint());
}

// The caption of every field-check box; messages() joins caption and text with " | ", so each
// expected entry is built as kInputError + " | " + text.
const QString kInputError = u("Ошибка ввода данных");

// Each test writes a settings file, builds the main form, and drives the dialogs through `ui`,
// whose handlers run when a dialog with the given object name is shown.
class SettingsDialogsTest : public MainFormTest
{
protected:
    // The settings text is written before make() builds the form, so the form reads it at
    // start-up; FormShow then runs the form's show handler. Without an argument, writeIni gets an
    // empty QString.
    FrameProbe &show(const QString &ini = QString())
    {
        writeIni(ini);
        FrameProbe &f = make();
        f.FormShow();
        return f;
    }
    // Finds the QAction by object name on the form and triggers it, as picking the menu item
    // would.
    static void trigger(TForm1 &f, const char *action) { control<QAction>(&f, action)->trigger(); }
    // Runs the program settings dialog: `work` types into it, then "Применить" is clicked
    // (and "Отменить" when the dialog stayed open). Returns the dialog's last result.
    int runProgramDialog(TForm1 &f, const std::function<void(QDialog *)> &work)
    {
        // Stays -1 if the "Form3" handler never runs, so a dialog that did not appear shows up in
        // the return value.
        int result = -1;
        // The handler runs while the dialog is shown, inside trigger below, so every control is
        // typed into and checked there, not after trigger returns.
        ui.on("Form3", [&](QDialog *d) {
            work(d);
            click(d, "ProgramParamsOKButton");
            // A result of 0 after the OK click means a check refused the input and the dialog
            // stayed open; Cancel then closes it with 2. Accepted input closes it with 1.
            if (d->result() == 0) click(d, "ProgramParamsCancelButton");
            result = d->result();
        });
        trigger(f, "ProgramParamsMenu");
        // Zero pending handlers means the dialog really appeared and its handler was used.
        EXPECT_EQ(ui.pending(), 0);
        return result;
    }
    // The same pattern for the Ethernet dialog, with ButtonOK and ButtonCancel. Unlike
    // runProgramDialog, it does not check that the handler was used.
    int runEthernetDialog(TForm1 &f, const std::function<void(QDialog *)> &work)
    {
        int result = -1;
        ui.on("Form11", [&](QDialog *d) {
            work(d);
            click(d, "ButtonOK");
            if (d->result() == 0) click(d, "ButtonCancel");
            result = d->result();
        });
        trigger(f, "EthernetParamsMenu");
        return result;
    }
    // Keeps only the shown entries of kind "message", in the order they appeared. The dialogs
    // themselves and file dialogs are left out, so tests compare just the message boxes.
    QStringList messages() const
    {
        QStringList r;
        for (const auto &s : ui.shown)
            if (s.kind == "message") r << s.caption + " | " + s.text;
        return r;
    }

    // Records every window shown in `shown` and answers questions and file dialogs in order from
    // buttonAnswers and fileAnswers.
    DialogScript ui;
};

TEST_F(SettingsDialogsTest, ProgramDialogShowsTheLiveSettings)
{
    // Milliseconds in the file are shown as seconds: 5000 becomes "5" and 200 becomes "0.2" with
    // the locale separator. InterfaceType=1 selects the Modbus button.
    FrameProbe &f = show(u("[Device Parameters]\r\nRespondWaitingTimeout=5000\r\nDevicesRequestLength=200\r\n"
                           "NumberOfTryouts=4\r\n[ContinuousRepeat Parameters]\r\n"
                           "MainWindowContinuousRepeatPeriodValue=45\r\nisAlarmWindowDisplayed=1\r\n"
                           "[Object Parameters]\r\nStationName=ПС Южная\r\nInterfaceType=1\r\n"));
    ui.on("Form3", [&](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), u("Параметры программы"));
        EXPECT_EQ(textOf(d, "WaitingTimeout"), QStringLiteral("5"));
        EXPECT_EQ(textOf(d, "RequestLength"), dec("0.2"));
        EXPECT_EQ(textOf(d, "NumberOfTryouts"), QStringLiteral("4"));
        EXPECT_EQ(textOf(d, "Period"), QStringLiteral("45"));
        EXPECT_EQ(textOf(d, "StationName"), u("ПС Южная"));
        // The settings give no log file name, so the box shows logfile.txt in the test directory.
        EXPECT_EQ(textOf(d, "EditProtocolFileName"), pathOf("logfile.txt"));
        EXPECT_TRUE(control<QLineEdit>(d, "EditProtocolFileName")->isReadOnly());
        EXPECT_TRUE(control<QCheckBox>(d, "CheckDisplayAlarmWindow")->isChecked());
        // Exactly one of the three interface buttons is checked, the one for InterfaceType=1.
        EXPECT_TRUE(control<QRadioButton>(d, "rbModbus")->isChecked());
        EXPECT_FALSE(control<QRadioButton>(d, "rbEthernet")->isChecked());
        EXPECT_FALSE(control<QRadioButton>(d, "rbDatabase")->isChecked());
        // Logging off: its two companions are off and disabled.
        EXPECT_FALSE(control<QCheckBox>(d, "CheckWriteProtocol")->isChecked());
        EXPECT_FALSE(control<QCheckBox>(d, "CheckShowProtocolOnScreen")->isEnabled());
        EXPECT_FALSE(control<QPushButton>(d, "ButtonSetProtocolFileName")->isEnabled());
        // Regular polling is offered only while a device is selected: off, and no period.
        EXPECT_FALSE(control<QCheckBox>(d, "ProgContinuousRepeat")->isEnabled());
        EXPECT_FALSE(control<QCheckBox>(d, "ProgContinuousRepeat")->isChecked());
        EXPECT_FALSE(control<QLineEdit>(d, "Period")->isEnabled());
        // The check boxes act as clicks do.
        control<QCheckBox>(d, "CheckWriteProtocol")->setChecked(true);
        // setChecked emits the box's toggle, and the dialog handles that the way it handles a
        // click, so the companion controls follow without any mouse event.
        EXPECT_TRUE(control<QCheckBox>(d, "CheckShowProtocolOnScreen")->isEnabled());
        EXPECT_TRUE(control<QPushButton>(d, "ButtonSetProtocolFileName")->isEnabled());
        control<QCheckBox>(d, "CheckShowProtocolOnScreen")->setChecked(true);
        // Switching logging off here also unticks the show-on-screen box, not only disables it.
        control<QCheckBox>(d, "CheckWriteProtocol")->setChecked(false);
        EXPECT_FALSE(control<QCheckBox>(d, "CheckShowProtocolOnScreen")->isChecked());
        control<QCheckBox>(d, "ProgContinuousRepeat")->setChecked(true);
        EXPECT_TRUE(control<QLineEdit>(d, "Period")->isEnabled());
        // This typed value must be lost, because the dialog is cancelled below.
        type(d, "WaitingTimeout", QStringLiteral("9"));
        // Both links are held while the dialog is open.
        EXPECT_TRUE(f.engine().serialLinkBusy() && f.engine().socketLinkBusy());
        // Cancel closes the dialog with result 2, as opposed to 1 for an applied dialog.
        click(d, "ProgramParamsCancelButton");
        EXPECT_EQ(d->result(), 2);
    });
    trigger(f, "ProgramParamsMenu");
    // Once the dialog has closed, both links are released again.
    EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy());
    EXPECT_EQ(f.state.settings.RespondWaitingTimeout, 5000) << "cancelled";
    // A cancelled dialog is filled again from the settings.
    EXPECT_EQ(f.Form3->WaitingTimeout->text(), QStringLiteral("5"));
    // Form3 survives the close, so it is refilled from the settings: the box shows 5 again instead
    // of the typed 9, and the polling box and period go back to off and disabled.
    EXPECT_FALSE(f.Form3->ProgContinuousRepeat->isChecked());
    EXPECT_FALSE(f.Form3->Period->isEnabled());
}

// After the alarm message of the session the box shows it off; left so, the user's setting
// stays as it is, and checked again it arms the message.
TEST_F(SettingsDialogsTest, AlarmMessageBoxShowsAndRearmsTheSessionState)
{
    FrameProbe &f = show(u("[ContinuousRepeat Parameters]\r\nisAlarmWindowDisplayed=1\r\n"));
    // Marks the alarm message as already shown in this session.
    f.state.alarmMessageShown = true;
    bool shown = true;
    // The work only reads the box, so OK applies the dialog with the box exactly as it was filled.
    runProgramDialog(
        f, [&](QDialog *d) { shown = control<QCheckBox>(d, "CheckDisplayAlarmWindow")->isChecked(); });
    // The box shows off even though the setting is 1, because the session's message has been
    // shown.
    EXPECT_FALSE(shown);
    // Applying with the box left off does not write false into the stored setting.
    EXPECT_TRUE(f.state.settings.isAlarmWindowDisplayed) << "the file keeps the user's choice";
    EXPECT_TRUE(f.state.alarmMessageShown);

    // Ticking the box stores true and clears the session flag, so the message can appear again.
    runProgramDialog(
        f, [&](QDialog *d) { control<QCheckBox>(d, "CheckDisplayAlarmWindow")->setChecked(true); });
    EXPECT_TRUE(f.state.settings.isAlarmWindowDisplayed);
    EXPECT_FALSE(f.state.alarmMessageShown) << "armed again";

    // With the message re-armed, unticking is taken as the user's choice and stored.
    runProgramDialog(
        f, [&](QDialog *d) { control<QCheckBox>(d, "CheckDisplayAlarmWindow")->setChecked(false); });
    EXPECT_FALSE(f.state.settings.isAlarmWindowDisplayed);
}

// The reply time-outs: real seconds with the locale's separator, 0.1 to 60 in single
// precision, stored as milliseconds rounded half away from zero.
TEST_F(SettingsDialogsTest, TimeoutsAreCheckedAndStoredInMilliseconds)
{
    // The range text embeds dec("0.1"), so the expected message follows the locale, like the field
    // itself.
    const QString range = u("Значением таймаута ожидания ответа при опросе устройства должно быть "
                            "действительное число в диапазоне от ") +
        dec("0.1") + u(" до 60!");
    const QString notReal = u(
        "В качестве таймаута ожидания ответа при опросе устройства должно быть задано действительное число!");
    struct Case {
        QString text;
        int ms;  // -1: refused
        QString message;
    };
    // 0.1 and 60 are accepted as bounds, while 0.05 and 60.0001 fall outside. 1.2345 s is 1234.5
    // ms and rounds up to 1235. Spaces around "7" are accepted and give 7000. "nan", the
    // overflowing "1e400", a grouped "1 000" and an empty box are not taken as numbers.
    const Case cases[] = {
        {dec("0.1"), 100, {}},
        {dec("0.05"), -1, range},
        {QStringLiteral("61"), -1, range},
        {QStringLiteral("60"), 60000, {}},
        {dec("60.0001"), -1, range},
        {dec("1.2345"), 1235, {}},
        {QStringLiteral(" 7 "), 7000, {}},
        {QStringLiteral("abc"), -1, notReal},
        {QString(), -1, notReal},
        {QStringLiteral("nan"), -1, notReal},
        {QStringLiteral("1e400"), -1, notReal},
        {QStringLiteral("1 000"), -1, notReal},
    };
    // Starting at 2000 ms gives refused cases a known value that must survive.
    FrameProbe &f = show(u("[Device Parameters]\r\nRespondWaitingTimeout=2000\r\n"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Clearing the script each round leaves only this round's message boxes in messages().
        ui.clear();
        // Read fresh each round, because accepted cases change the stored value.
        const int before = f.state.settings.RespondWaitingTimeout;
        const int result = runProgramDialog(f, [&](QDialog *d) { type(d, "WaitingTimeout", c.text); });
        if (c.ms < 0) {
            // OK leaves the result at 0 on refusal, and the helper's Cancel then makes it 2.
            EXPECT_EQ(result, 2) << "stays open until cancelled";
            // Exactly one box appears per refused OK: the one naming this field's rule.
            EXPECT_EQ(messages(), QStringList {kInputError + " | " + c.message});
            EXPECT_EQ(f.state.settings.RespondWaitingTimeout, before);
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(messages().isEmpty());
            EXPECT_EQ(f.state.settings.RespondWaitingTimeout, c.ms);
            // The accepted value reaches the polling engine as well as the stored settings.
            EXPECT_EQ(f.engine().respondWaitingTimeout(), c.ms);
        }
    }
    // The survey time-out: its own description, stored the same way.
    ui.clear();
    // 70 s is above 60, so it is refused with the text for the survey time-out, not the reply
    // time-out.
    EXPECT_EQ(runProgramDialog(f, [&](QDialog *d) { type(d, "RequestLength", QStringLiteral("70")); }), 2);
    EXPECT_EQ(messages(),
        QStringList {kInputError + " | " +
            u("Значением таймаута ожидания ответа при сканировании устройства должно быть действительное "
              "число в диапазоне от ") +
            dec("0.1") + u(" до 60!")});
    // 0.25 s is stored as 250 ms.
    EXPECT_EQ(runProgramDialog(f, [&](QDialog *d) { type(d, "RequestLength", dec("0.25")); }), 1);
    EXPECT_EQ(f.state.settings.DevicesRequestLength, 250);
}

TEST_F(SettingsDialogsTest, TriesAreOneToTen)
{
    const QString range = u("Значением числа попыток опроса должно быть целое число в диапазоне от 1 до 10!");
    // Both bounds, 1 and 10, are inclusive. "2.5" and an empty box are refused as non-integers,
    // with a message different from the range one.
    const struct {
        const char *text;
        int tries;  // -1: refused
        QString message;
    } cases[] = {
        {"0", -1, range},
        {"11", -1, range},
        {"1", 1, {}},
        {"10", 10, {}},
        {"2.5", -1, u("В качестве числа попыток опроса должно быть задано целое число!")},
        {"", -1, u("В качестве числа попыток опроса должно быть задано целое число!")},
    };
    FrameProbe &f = show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ui.clear();
        // The engine's count is the reference, since an accepted round changes it.
        const int before = f.engine().numberOfTryouts();
        const int result =
            runProgramDialog(f, [&](QDialog *d) { type(d, "NumberOfTryouts", QString::fromLatin1(c.text)); });
        // An accepted case closes with 1; a refused one is refused and then cancelled, giving 2.
        EXPECT_EQ(result, c.tries < 0 ? 2 : 1);
        EXPECT_EQ(messages(), c.tries < 0 ? QStringList {kInputError + " | " + c.message} : QStringList());
        EXPECT_EQ(f.engine().numberOfTryouts(), c.tries < 0 ? before : c.tries);
        // After every round, the stored settings and the engine hold the same count.
        EXPECT_EQ(f.state.settings.NumberOfTryouts, f.engine().numberOfTryouts());
    }
}

// The period counts only while regular polling is ticked; then it re-arms Timer2 without
// starting or stopping it.
TEST_F(SettingsDialogsTest, PeriodIsCheckedAndAppliedOnlyWhilePollingIsTicked)
{
    // A period of 60 s puts Timer2 at 60 000 ms, since the interval is the period times 1000.
    FrameProbe &f = show(u("[ContinuousRepeat Parameters]\r\nMainWindowContinuousRepeatPeriodValue=60\r\n"));
    QTimer *timer2 = control<QTimer>(&f, "Timer2");
    ASSERT_EQ(timer2->interval(), 60000);
    // With polling unticked and its box disabled, even text that is not a number is accepted
    // without a message and changes nothing.
    for (const char *text : {"abc", "0", "500", ""}) {
        SCOPED_TRACE(text);
        ui.clear();
        EXPECT_EQ(runProgramDialog(f, [&](QDialog *d) { type(d, "Period", QString::fromLatin1(text)); }), 1);
        EXPECT_TRUE(messages().isEmpty());
        EXPECT_EQ(f.state.settings.MainWindowContinuousRepeatPeriodValue, 60);
        EXPECT_FALSE(f.state.settings.isMainWindowContinuousRepeatChecked);
        EXPECT_EQ(timer2->interval(), 60000);
    }

    // As while a device is selected and polled.
    f.Form3->ProgContinuousRepeat->setEnabled(true);
    // Ticked in the settings, so the dialog fills the box as ticked and the period is checked.
    f.state.settings.isMainWindowContinuousRepeatChecked = true;
    // Both 1 and 300 are allowed; 0 and 301 fall outside, and "abc" fails the integer check.
    const QString range = u("Значением периода опроса должно быть целое число в диапазоне от 1 до 300!");
    const struct {
        const char *text;
        QString message;
    } refused[] = {{"0", range}, {"301", range},
        {"abc", u("В качестве периода опроса должно быть задано целое число!")}};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.text);
        ui.clear();
        EXPECT_EQ(
            runProgramDialog(f, [&](QDialog *d) { type(d, "Period", QString::fromLatin1(c.text)); }), 2);
        EXPECT_EQ(messages(), QStringList {kInputError + " | " + c.message});
        // A refused period leaves the timer's interval untouched.
        EXPECT_EQ(timer2->interval(), 60000);
    }
    // The upper bound 300 is applied while the timer runs and the lower bound 1 while it is
    // stopped; the interval changes to 300 000 or 1000 ms either way.
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running);
        running ? timer2->start() : timer2->stop();
        const int period = running ? 300 : 1;
        EXPECT_EQ(runProgramDialog(f,
                      [&](QDialog *d) {
                          EXPECT_TRUE(control<QCheckBox>(d, "ProgContinuousRepeat")->isChecked());
                          type(d, "Period", QString::number(period));
                      }),
            1);
        EXPECT_EQ(f.state.settings.MainWindowContinuousRepeatPeriodValue, period);
        EXPECT_EQ(timer2->interval(), period * 1000);
        // Applying a period only changes the interval and never starts or stops the timer.
        EXPECT_EQ(timer2->isActive(), running);
    }
    // Unticked: polling off, the period kept.
    EXPECT_EQ(runProgramDialog(f,
                  [&](QDialog *d) {
                      // Unticking polling in the same dialog makes the typed 77 irrelevant, so the
                      // period from the last round, 1, stays.
                      control<QCheckBox>(d, "ProgContinuousRepeat")->setChecked(false);
                      type(d, "Period", QStringLiteral("77"));
                  }),
        1);
    EXPECT_FALSE(f.state.settings.isMainWindowContinuousRepeatChecked);
    EXPECT_EQ(f.state.settings.MainWindowContinuousRepeatPeriodValue, 1);
}

TEST_F(SettingsDialogsTest, StationNameIsCheckedAfterTheNumbersAndRenamesTheRoot)
{
    FrameProbe &f = show();
    // A station root with one device child in the tree, so the test can see which item the rename
    // touches.
    auto *root = new QTreeWidgetItem(f.TreeView1, QStringList {u("Подстанция 1")});
    new QTreeWidgetItem(root, QStringList {u("12255420 (КТЗ-РПН)")});
    const QString noName = u("Ошибка ввода имени объекта | Необходимо задать имя объекта!");
    int clicks = 0;
    ui.on("Form3", [&](QDialog *d) {
        // Both the name and the try count are bad, to show which check reports first.
        type(d, "StationName", QString());
        type(d, "NumberOfTryouts", QStringLiteral("0"));
        click(d, "ProgramParamsOKButton");
        // Counts runs of the handler: the dialog is shown once and stays open through the refused
        // OK clicks.
        ++clicks;
        EXPECT_EQ(messages().size(), 1);
        // The single message is not the name message, so the numeric check runs first and stops
        // the rest.
        EXPECT_NE(messages().value(0), noName) << "the numbers first";
        type(d, "NumberOfTryouts", QStringLiteral("5"));
        click(d, "ProgramParamsOKButton");
        EXPECT_EQ(messages().value(1), noName);
        // A refused name keeps the dialog open, just as a refused number does.
        EXPECT_EQ(d->result(), 0);
        // A name made only of spaces is refused like an empty one.
        type(d, "StationName", QStringLiteral("   "));
        click(d, "ProgramParamsOKButton");
        EXPECT_EQ(messages().value(2), noName);
        type(d, "StationName", u("ПС Северная"));
        click(d, "ProgramParamsOKButton");
        EXPECT_EQ(d->result(), 1);
    });
    trigger(f, "ProgramParamsMenu");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(messages().size(), 3);
    EXPECT_EQ(f.state.settings.StationName, u("ПС Северная"));
    EXPECT_EQ(f.state.settings.NumberOfTryouts, 5);
    // Applying renames the tree's top item to the new station name, while the device item under it
    // keeps its text.
    EXPECT_EQ(f.TreeView1->topLevelItem(0)->text(0), u("ПС Северная"));
    EXPECT_EQ(root->child(0)->text(0), u("12255420 (КТЗ-РПН)"));
}

// The interface buttons change the flags and the start window's preset, nothing else.
TEST_F(SettingsDialogsTest, InterfaceChoiceSetsTheFlagsAndThePreset)
{
    FrameProbe &f = show();
    // The preset stored for the start window is 1 for Modbus, 2 for the database and 0 for
    // Ethernet.
    const struct {
        const char *button;
        bool eth, rs, db;
        int preset;
    } cases[] = {
        {"rbModbus", false, true, false, 1},
        {"rbDatabase", false, false, true, 2},
        {"rbEthernet", true, false, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        EXPECT_EQ(runProgramDialog(f, [&](QDialog *d) { click(d, c.button); }), 1);
        EXPECT_EQ(f.state.UseEthernet, c.eth);
        EXPECT_EQ(f.state.UseRS485, c.rs);
        EXPECT_EQ(f.state.UseDatabase, c.db);
        EXPECT_EQ(f.state.settings.DeviceRequestInterfaceType, c.preset);
    }
    // Choosing an interface here starts no survey.
    EXPECT_EQ(f.surveys, 0);
}

// Switching logging off while the log page is shown brings the main page to the front and
// hides the log tab; switching it on shows the tab and opens the file, creating it if needed.
TEST_F(SettingsDialogsTest, LoggingSwitchedOffAndOnAgain)
{
    // An existing empty log file means opening it at start-up raises no "file missing" box.
    writeCp1251(pathOf("logfile.txt"), QString());
    FrameProbe &f =
        show(u("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\nisShowProtocolOnScreenChecked=1\r\n"));
    QTabWidget *pages = f.PageControl;
    // The tab indices come from the MainPage values.
    const int logIndex = static_cast<int>(MainPage::Log), mainIndex = static_cast<int>(MainPage::MainWindow);
    ASSERT_TRUE(f.protocol().isOpen());
    // Showing the main tab gives the page switch a target.
    f.setPageTabVisible(MainPage::MainWindow, true);  // as with a device selected
    f.setActivePage(MainPage::Log);

    EXPECT_EQ(runProgramDialog(f,
                  [&](QDialog *d) {
                      EXPECT_TRUE(control<QCheckBox>(d, "CheckShowProtocolOnScreen")->isChecked());
                      control<QCheckBox>(d, "CheckWriteProtocol")->setChecked(false);
                  }),
        1);
    // The log page was in front, so switching logging off brings the main page forward.
    EXPECT_EQ(pages->currentIndex(), mainIndex);
    EXPECT_FALSE(pages->isTabVisible(logIndex));
    EXPECT_FALSE(f.page(MainPage::Log)->isEnabled());
    EXPECT_FALSE(f.protocol().isOpen());
    EXPECT_FALSE(f.state.settings.isWriteProtocolChecked);
    EXPECT_FALSE(f.state.settings.isShowProtocolOnScreenChecked);
    // With logging off, AddProtocolString writes neither to the file nor to the on-screen log.
    const QString logBefore = logText();
    f.protocol().AddProtocolString(QStringLiteral("not logged"));
    EXPECT_EQ(logText(), logBefore);
    EXPECT_FALSE(f.Memo1->toPlainText().contains(QStringLiteral("not logged")));

    // On again, the file gone meanwhile: said, created, written to.
    ASSERT_TRUE(QFile::remove(pathOf("logfile.txt")));
    // The file was deleted above, so switching logging back on must report it and create a new
    // one.
    ui.clear();
    EXPECT_EQ(runProgramDialog(
                  f, [&](QDialog *d) { control<QCheckBox>(d, "CheckWriteProtocol")->setChecked(true); }),
        1);
    // The only box is the notice that the file is missing and will be created.
    EXPECT_EQ(messages(),
        QStringList {u("Ошибка | Вы выбрали ведение протокола. Файла протокола нет. Он будет создан.")});
    EXPECT_TRUE(pages->isTabVisible(logIndex));
    EXPECT_TRUE(f.page(MainPage::Log)->isEnabled());
    // Turning logging on shows the log tab but does not switch to it.
    EXPECT_EQ(pages->currentIndex(), mainIndex);
    EXPECT_TRUE(f.protocol().isOpen());
    f.protocol().AddProtocolString(QStringLiteral("logged"));
    // The new file holds only the new line, ended with CRLF.
    EXPECT_EQ(logText(), QStringLiteral("logged\r\n"));
    // Show-on-screen was unticked when logging went off and stays off.
    EXPECT_FALSE(f.Memo1->toPlainText().contains(QStringLiteral("logged"))) << "not shown on screen";

    // Switched off with the log page not shown: the current page stays.
    f.setActivePage(MainPage::MainWindow);
    // This time the main page is in front before logging goes off.
    EXPECT_EQ(runProgramDialog(
                  f, [&](QDialog *d) { control<QCheckBox>(d, "CheckWriteProtocol")->setChecked(false); }),
        1);
    EXPECT_EQ(pages->currentIndex(), mainIndex);
    EXPECT_FALSE(pages->isTabVisible(logIndex));
}

// "Задать файл протокола": asked first, then the file dialog; the file changes only with
// "Применить". A path that is not a regular file is refused.
TEST_F(SettingsDialogsTest, AnotherLogFileIsChosenAndTakenOnApply)
{
    writeCp1251(pathOf("logfile.txt"), QString());
    FrameProbe &f = show(u("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n"));
    // Asked on every press of the file button before any file dialog opens.
    const QString question =
        u("Подтверждение выбора устройства | Текущий файл протокола будет закрыт. Вы хотите продолжить?");
    const QString other = pathOf("other.txt");
    // A directory with a file-like name, so the "not a regular file" refusal can be reached.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.txt")));

    // Declined, then a directory, then cancelled: the name stays and nothing changes.
    ui.buttonAnswers << DialogButton::Cancel << DialogButton::Ok << DialogButton::Ok;
    // Answers are used in order. The first question is declined; the second is accepted and the
    // file dialog returns the directory; the third is accepted and returns other.txt.
    ui.fileAnswers << pathOf("folder.txt") << other;
    ui.on("Form3", [&](QDialog *d) {
        // The question is declined, so no file dialog appears.
        click(d, "ButtonSetProtocolFileName");
        EXPECT_EQ(messages(), QStringList {question});
        EXPECT_EQ(ui.shown.size(), 2) << "the dialog and the question, no file dialog";
        // The question is accepted, the file dialog returns the directory, and the refusal box
        // follows it.
        click(d, "ButtonSetProtocolFileName");
        EXPECT_EQ(ui.shown.last().kind, QStringLiteral("message"));
        // shown[0] is the dialog, [1] and [2] are the two questions, and [3] is the file dialog,
        // of kind "new".
        EXPECT_EQ(ui.shown.value(3).kind, QStringLiteral("new")) << "a name not there yet is taken";
        EXPECT_EQ(ui.shown.value(3).caption, u("Выбрать файл протокола"));
        EXPECT_EQ(ui.shown.last().text,
            u("Файл ") + pathOf("folder.txt") + u(" не является обычным файлом. Файл протокола не изменен."));
        // A refused path leaves the shown name as it was.
        EXPECT_EQ(textOf(d, "EditProtocolFileName"), pathOf("logfile.txt"));
        // The third press takes other.txt into the box only; nothing is applied yet.
        click(d, "ButtonSetProtocolFileName");
        EXPECT_EQ(textOf(d, "EditProtocolFileName"), other);
        EXPECT_TRUE(f.protocol().isOpen()) << "nothing closed before Применить";
        click(d, "ProgramParamsCancelButton");
    });
    trigger(f, "ProgramParamsMenu");
    // After Cancel the box is refilled from the settings, and the log stays on the old file.
    EXPECT_EQ(f.Form3->EditProtocolFileName->text(), pathOf("logfile.txt")) << "filled again";
    EXPECT_EQ(f.protocol().path(), pathOf("logfile.txt"));

    ui.clear();
    ui.buttonAnswers << DialogButton::Ok;
    ui.fileAnswers << other;
    // other.txt does not exist yet, so applying it brings up the notice that it will be created.
    EXPECT_EQ(runProgramDialog(f, [&](QDialog *d) { click(d, "ButtonSetProtocolFileName"); }), 1);
    EXPECT_TRUE(
        ui.wasShown(u("Ошибка"), u("Вы выбрали ведение протокола. Файла протокола нет. Он будет создан.")));
    EXPECT_EQ(f.state.ProtocolFilePath, other);
    EXPECT_EQ(f.protocol().path(), other);
    f.protocol().AddProtocolString(QStringLiteral("moved"));
    // The moved log is written in CP1251 with CRLF line ends, and the old file gets nothing.
    EXPECT_EQ(readCp1251(other), QStringLiteral("moved\r\n"));
    EXPECT_FALSE(logText().contains(QStringLiteral("moved")));

    // A file that cannot be created is said so.
    ui.clear();
    // No folder named no-dir exists in the test directory, so the chosen file cannot be created.
    ui.buttonAnswers << DialogButton::Ok;
    const QString impossible = pathOf("no-dir/log.txt");
    ui.fileAnswers << impossible;
    EXPECT_EQ(runProgramDialog(f, [&](QDialog *d) { click(d, "ButtonSetProtocolFileName"); }), 1);
    // The third and last box is the failure; its text is the path followed by ": " and the reason.
    ASSERT_EQ(messages().size(), 3);
    EXPECT_TRUE(
        messages()[2].startsWith(u("Ошибка | Не удалось создать файл протокола ") + impossible + ": "));
    // The failed file is not opened, and the log is left closed.
    EXPECT_FALSE(f.protocol().isOpen());

    // The settings file keeps the file name only.
    f.close();
    // Closing the form writes the settings file, and the chosen path is kept as the file name
    // alone.
    IniFile ini;
    ini.load(iniPath());
    EXPECT_EQ(
        ini.readString("Protocol Parameters", "ProtocolFileName", QString()), QStringLiteral("log.txt"));
}

// The log page's buttons act only with logging on; one empties the page, one the file, one
// reloads the page from the file (its newest 2 000 000 characters).
TEST_F(SettingsDialogsTest, LogPageButtons)
{
    // The file already holds a line before start-up, to show that the log is appended to.
    writeCp1251(pathOf("logfile.txt"), u("старая строка\r\n"));
    FrameProbe &f =
        show(u("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\nisShowProtocolOnScreenChecked=1\r\n"));
    // With show-on-screen on, the added line goes both to the file and to Memo1.
    f.protocol().AddProtocolString(u("новая строка"));
    const QString fileText = logText();
    ASSERT_TRUE(fileText.startsWith(u("старая строка\r\n")));
    ASSERT_TRUE(f.Memo1->toPlainText().contains(u("новая строка")));

    // Clearing the page leaves the file as it was.
    click(&f, "ButtonClearMemoField");
    EXPECT_TRUE(f.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(logText(), fileText) << "the file is not touched";

    // Loading puts the file text on the page with CRLF turned into LF and the final line break
    // dropped.
    click(&f, "ButtonLoadFromFile");
    EXPECT_EQ(f.Memo1->toPlainText(),
        QString(fileText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).chopped(1));
    // Loading leaves the log open and the serial link released.
    EXPECT_TRUE(f.protocol().isOpen());
    EXPECT_FALSE(f.engine().serialLinkBusy());
    f.protocol().AddProtocolString(QStringLiteral("after load"));
    EXPECT_TRUE(logText().endsWith(QStringLiteral("after load\r\n")));

    const QString memo = f.Memo1->toPlainText();
    // Emptying the file leaves the page text as it was, and later lines start a fresh file.
    click(&f, "ButtonClearLogFile");
    EXPECT_EQ(logText(), QString());
    EXPECT_EQ(f.Memo1->toPlainText(), memo) << "the page is not touched";
    f.protocol().AddProtocolString(QStringLiteral("fresh"));
    EXPECT_EQ(logText(), QStringLiteral("fresh\r\n"));

    // A log larger than the page: the newest whole lines.
    QByteArray big;
    // Numbered ASCII lines past 2 100 000 bytes, so the file is larger than the 2 000 000
    // characters the page takes.
    for (int i = 0; big.size() < 2100000; ++i) big += "line " + QByteArray::number(i) + "\r\n";
    // The log is closed so the test can overwrite its file directly.
    f.protocol().close();
    {
        QFile file(pathOf("logfile.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(big);
    }
    click(&f, "ButtonLoadFromFile");
    const QString loaded = f.Memo1->toPlainText();
    // The page takes at most 2 000 000 characters, and more than 1 800 000 of them remain after
    // cutting at a line start.
    EXPECT_LE(loaded.size(), 2000000);
    EXPECT_GT(loaded.size(), 1800000);
    // The search starts before the final CRLF, so it finds the start of the last "line N";
    // chopped(2) drops that CRLF.
    const QString lastLine =
        QString::fromLatin1(big.mid(big.lastIndexOf("line ", big.size() - 3)).chopped(2));
    EXPECT_TRUE(loaded.endsWith(lastLine)) << lastLine.toStdString();
    // Starting with "line " shows that no partial first line was kept.
    EXPECT_TRUE(loaded.startsWith(QStringLiteral("line "))) << "whole lines";
    // The loaded text is one unbroken tail of the file, with LF line ends.
    EXPECT_TRUE(
        QString::fromLatin1(big).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).contains(loaded));

    // The file gone: the page keeps its text, the failure is said, the file is made again.
    f.protocol().close();
    // The log is closed and its file deleted, so loading must fail.
    ASSERT_TRUE(QFile::remove(pathOf("logfile.txt")));
    ui.clear();
    click(&f, "ButtonLoadFromFile");
    // First comes the read failure naming the path, then the notice that the file will be created.
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(
        messages()[0].startsWith(u("Ошибка | Не удалось прочитать файл протокола ") + pathOf("logfile.txt")));
    EXPECT_EQ(messages()[1], u("Ошибка | Файла протокола нет. Он будет создан."));
    // A failed load leaves the page text in place, and the file is made again and opened.
    EXPECT_EQ(f.Memo1->toPlainText(), loaded);
    EXPECT_TRUE(QFile::exists(pathOf("logfile.txt")));
    EXPECT_TRUE(f.protocol().isOpen());

    // Logging off: the page is disabled, and its file buttons would do nothing anyway.
    EXPECT_EQ(runProgramDialog(
                  f, [&](QDialog *d) { control<QCheckBox>(d, "CheckWriteProtocol")->setChecked(false); }),
        1);
    // Logging off disables the log page.
    EXPECT_FALSE(f.page(MainPage::Log)->isEnabled());
    // Enabled again by hand only so that its buttons can be clicked.
    f.page(MainPage::Log)->setEnabled(true);
    writeCp1251(pathOf("logfile.txt"), QStringLiteral("kept\r\n"));
    ui.clear();
    // With logging off, both file buttons leave the page and the file alone and show no box, while
    // clearing the page still works.
    click(&f, "ButtonLoadFromFile");
    click(&f, "ButtonClearLogFile");
    EXPECT_EQ(f.Memo1->toPlainText(), loaded);
    EXPECT_EQ(logText(), QStringLiteral("kept\r\n"));
    EXPECT_TRUE(ui.shown.isEmpty());
    click(&f, "ButtonClearMemoField");
    EXPECT_TRUE(f.Memo1->toPlainText().isEmpty());
}

TEST_F(SettingsDialogsTest, EthernetDialogChecksItsFieldsInOrder)
{
    // Three mask bytes, a port, and a list of address numbers kept as plain text.
    FrameProbe &f =
        show(u("[Ethernet Parameters]\r\nMaskByte0=127\r\nMaskByte1=0\r\nMaskByte2=0\r\nPort=1502\r\n"
               "NumbersOfIPAddresses=5,7-9\r\n"));
    ui.on("Form11", [&](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), u("Настройки Ethernet"));
        EXPECT_EQ(textOf(d, "EditMaskByte0"), QStringLiteral("127"));
        EXPECT_EQ(textOf(d, "EditMaskByte1"), QStringLiteral("0"));
        EXPECT_EQ(textOf(d, "EditMaskByte2"), QStringLiteral("0"));
        // Only three mask bytes are set; the fourth box is fixed at "xxx" and read-only.
        EXPECT_EQ(textOf(d, "EditMaskByte3"), QStringLiteral("xxx"));
        EXPECT_TRUE(control<QLineEdit>(d, "EditMaskByte3")->isReadOnly());
        EXPECT_EQ(textOf(d, "EditEthernetPort"), QStringLiteral("1502"));
        EXPECT_EQ(textOf(d, "EditBadAddresses"), QStringLiteral("5,7-9"));
        click(d, "ButtonCancel");
    });
    trigger(f, "EthernetParamsMenu");

    // 256 and -1 fall outside 0 to 255, "x" is not an integer, 65536 is above the port range, and
    // an empty port is not an integer.
    const struct {
        const char *box;
        const char *text;
        QString message;
    } refused[] = {
        {"EditMaskByte0", "256",
            u("Значением 1-го байта маски подсети должно быть целое число в диапазоне от 0 до 255!")},
        {"EditMaskByte1", "-1",
            u("Значением 2-го байта маски подсети должно быть целое число в диапазоне от 0 до 255!")},
        {"EditMaskByte2", "x", u("В качестве 3-го байта маски подсети должно быть задано целое число!")},
        {"EditEthernetPort", "65536",
            u("Значением номера порта должно быть целое число в диапазоне от 0 до 65535!")},
        {"EditEthernetPort", "", u("В качестве номера порта должно быть задано целое число!")},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.box);
        ui.clear();
        // The boxes after the bad one are bad too: only the first failure is said.
        EXPECT_EQ(runEthernetDialog(f,
                      [&](QDialog *d) {
                          // Every box after the bad one gets 999999. A check that went on past the
                          // first failure would then show a second box.
                          const QStringList order = {
                              "EditMaskByte0", "EditMaskByte1", "EditMaskByte2", "EditEthernetPort"};
                          for (qsizetype i = order.indexOf(QLatin1String(c.box)) + 1; i < order.size(); ++i)
                              type(d, order[i].toLatin1().constData(), "999999");
                          type(d, c.box, QString::fromLatin1(c.text));
                      }),
            2);
        EXPECT_EQ(messages(), QStringList {kInputError + " | " + c.message});
        // A refused dialog leaves the address prefix and the port unchanged.
        EXPECT_EQ(f.state.IPAddressPrefix, QStringLiteral("127.0.0."));
        EXPECT_EQ(f.state.settings.Port, 1502);
    }

    ui.clear();
    // Port 0 is the lower bound, and the address list text is not checked at all.
    EXPECT_EQ(runEthernetDialog(f,
                  [&](QDialog *d) {
                      type(d, "EditMaskByte2", QStringLiteral("1"));
                      type(d, "EditEthernetPort", QStringLiteral("0"));
                      type(d, "EditBadAddresses", QStringLiteral("not a list"));
                      // Both links are held while the Ethernet dialog is open.
                      EXPECT_TRUE(f.engine().serialLinkBusy() && f.engine().socketLinkBusy());
                  }),
        1);
    // Only the dialog itself was shown, with no message box.
    EXPECT_TRUE(ui.shown.size() == 1) << "no message";
    EXPECT_EQ(f.state.settings.MaskByte2, 1);
    EXPECT_EQ(f.state.settings.Port, 0);
    // The prefix is built from the three bytes with a dot after each, 127.0.1.
    EXPECT_EQ(f.state.IPAddressPrefix, QStringLiteral("127.0.1."));
    // The address list is stored exactly as typed.
    EXPECT_EQ(f.state.settings.NumbersOfIPAddresses, QStringLiteral("not a list"));
    EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy());
    // Applying releases the links but opens no socket.
    EXPECT_FALSE(f.engine().socketConnected()) << "nothing reconnects";
}

// Enter in each editable box acts as "Применить", validation included.
TEST_F(SettingsDialogsTest, EnterInEveryEditableBoxOfTheEthernetDialogActsAsOk)
{
    // No port in the settings; each round sets its own port.
    FrameProbe &f = show(u("[Ethernet Parameters]\r\nMaskByte0=127\r\nMaskByte1=0\r\nMaskByte2=0\r\n"));
    const QString badPort =
        kInputError + " | " + u("Значением номера порта должно быть целое число в диапазоне от 0 до 65535!");
    // Each box gets its own port, 1501 to 1505, so a value left over from an earlier round cannot
    // pass.
    int round = 0;
    for (const char *box :
        {"EditMaskByte0", "EditMaskByte1", "EditMaskByte2", "EditEthernetPort", "EditBadAddresses"}) {
        SCOPED_TRACE(box);
        ui.clear();
        ++round;
        ui.on("Form11", [&](QDialog *d) {
            auto *edit = control<QLineEdit>(d, box);
            // Sends a Return key press, with "\r" as its text, straight to the box under test.
            auto press = [&] {
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                QCoreApplication::sendEvent(edit, &down);
            };
            // 70000 is above 65535, so this Return must be refused.
            type(d, "EditEthernetPort", QStringLiteral("70000"));
            press();
            EXPECT_EQ(d->result(), 0);
            // A single Return press gives exactly one message box.
            EXPECT_EQ(messages(), QStringList {badPort}) << "once";
            // A valid port then lets Return close the dialog with result 1.
            type(d, "EditEthernetPort", QString::number(1500 + round));
            press();
            EXPECT_EQ(d->result(), 1);
            EXPECT_EQ(messages().size(), 1);
        });
        trigger(f, "EthernetParamsMenu");
        EXPECT_EQ(f.state.settings.Port, 1500 + round);
    }
    // Other keys type as usual.
    ui.on("Form11", [&](QDialog *d) {
        // A digit key sent to the same kind of box is typed in as usual and does not close the
        // dialog.
        auto *edit = control<QLineEdit>(d, "EditBadAddresses");
        edit->clear();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        QCoreApplication::sendEvent(edit, &key);
        EXPECT_EQ(edit->text(), QStringLiteral("5"));
        EXPECT_EQ(d->result(), 0);
        click(d, "ButtonCancel");
    });
    trigger(f, "EthernetParamsMenu");
}

// Escape cancels each dialog; Enter in a box of the COM-port or program dialog presses no button.
TEST_F(SettingsDialogsTest, EscapeCancelsAndEnterElsewhereIsNoOk)
{
    FrameProbe &f = show();
    // Sends only a key press with no text, which is enough for Return and Escape.
    auto key = [](QWidget *w, int code) {
        QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &down);
    };
    // The COM-port case is Form2, opened from its own menu action.
    const struct {
        const char *form, *menu, *box;
    } cases[] = {
        {"Form11", "EthernetParamsMenu", "EditEthernetPort"},
        {"Form3", "ProgramParamsMenu", "NumberOfTryouts"},
        {"Form2", "ComParamsMenu", "Speed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        ui.clear();
        ui.on(c.form, [&](QDialog *d) {
            // Return is tried only in Form3 and Form2; in Form11 it acts as OK, as the previous
            // test shows.
            if (qstrcmp(c.form, "Form11") != 0) {
                key(control<QWidget>(d, c.box), Qt::Key_Return);
                EXPECT_EQ(d->result(), 0);
                // Return caused no check and no box: only the dialog is in the shown list.
                EXPECT_EQ(ui.shown.size(), 1) << "no check, no box";
            }
            // The Speed control may not be a line edit, so only a line edit gets "99".
            if (auto *e = qobject_cast<QLineEdit *>(control<QWidget>(d, c.box)))
                e->setText(QStringLiteral("99"));
            // Escape closes with 2, like Cancel, so the typed value is dropped.
            key(control<QWidget>(d, c.box), Qt::Key_Escape);
            EXPECT_EQ(d->result(), 2);
        });
        trigger(f, c.menu);
        EXPECT_EQ(ui.pending(), 0);
    }
    // Port 512 and three tries are what the form holds with an empty settings file, so none of the
    // typed values was applied.
    EXPECT_EQ(f.state.settings.Port, 512);
    EXPECT_EQ(f.state.settings.NumberOfTryouts, 3);
    EXPECT_EQ(f.Form3->NumberOfTryouts->text(), QStringLiteral("3")) << "filled again";
}

// The start window's two settings buttons run the same dialogs, then choose their link.
TEST_F(SettingsDialogsTest, StartWindowButtonsRunTheSameDialogs)
{
    // The start window's preset starts at 2.
    FrameProbe &f = show(u("[Object Parameters]\r\nDeviceRequestInterfaceType=2\r\n"));
    // Each settings button runs its dialog inside the click, and the handlers below serve it. The
    // button then checks the mode it belongs to, and the last click starts the chosen mode.
    ui.on("Form4", [&](QDialog *d) {
        click(d, "SetEthernetParamsButton");
        EXPECT_TRUE(control<QRadioButton>(d, "EthernetRequestModeRadioButton")->isChecked());
        click(d, "SetModbusParamsButton");
        EXPECT_TRUE(control<QRadioButton>(d, "ModbusRequestModeRadioButton")->isChecked());
        click(d, "DeviceRequestModeButton");
    });
    ui.on("Form11", [&](QDialog *d) {
        // The three mask bytes are filled so that OK passes the checks.
        type(d, "EditMaskByte0", QStringLiteral("127"));
        type(d, "EditMaskByte1", QStringLiteral("0"));
        type(d, "EditMaskByte2", QStringLiteral("0"));
        click(d, "ButtonOK");
    });
    ui.on("Form2", [&](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), u("Настройки COM-порта"));
        // Even with the COM-port dialog cancelled, the Modbus mode stays chosen.
        click(d, "ParamsCancelButton");
    });
    // Opens the start window, whose handler runs the sequence above.
    f.ChooseProgramModeMenuClick();
    EXPECT_EQ(ui.pending(), 0);
    EXPECT_EQ(f.state.IPAddressPrefix, QStringLiteral("127.0.0."));
    EXPECT_TRUE(f.state.UseRS485);
    // Starting in Modbus mode sets the RS-485 flag and stores preset 1.
    EXPECT_EQ(f.state.settings.DeviceRequestInterfaceType, 1);
    // Exactly one survey is started.
    EXPECT_EQ(f.surveys, 1);
}

// What the dialogs accepted is in the settings file written at close.
TEST_F(SettingsDialogsTest, AcceptedValuesAreWrittenToTheSettingsFileAtClose)
{
    FrameProbe &f = show();
    EXPECT_EQ(runProgramDialog(f,
                  [&](QDialog *d) {
                      // Stored in the file as 100 and 500 ms.
                      type(d, "WaitingTimeout", dec("0.1"));
                      type(d, "RequestLength", dec("0.5"));
                      type(d, "NumberOfTryouts", QStringLiteral("7"));
                      type(d, "StationName", u("ПС Западная"));
                      control<QCheckBox>(d, "CheckDisplayAlarmWindow")->setChecked(true);
                      control<QCheckBox>(d, "CheckWriteProtocol")->setChecked(true);
                      control<QCheckBox>(d, "CheckShowProtocolOnScreen")->setChecked(true);
                      // Modbus stores both the interface type and the start window preset as 1.
                      click(d, "rbModbus");
                  }),
        1);
    EXPECT_EQ(runEthernetDialog(f,
                  [&](QDialog *d) {
                      type(d, "EditMaskByte0", QStringLiteral("127"));
                      type(d, "EditMaskByte1", QStringLiteral("0"));
                      type(d, "EditMaskByte2", QStringLiteral("0"));
                      type(d, "EditEthernetPort", QStringLiteral("1502"));
                      type(d, "EditBadAddresses", QStringLiteral("1-10,20"));
                  }),
        1);
    // The settings file is written at close, then read back.
    f.close();
    IniFile ini;
    ini.load(iniPath());
    // Polling was never ticked, so its flag is written as 0. The log name was never changed, so it
    // stays logfile.txt.
    const struct {
        const char *section, *key;
        QString value;
    } expected[] = {
        {"Device Parameters", "RespondWaitingTimeout", "100"},
        {"Device Parameters", "DevicesRequestLength", "500"},
        {"Device Parameters", "NumberOfTryouts", "7"},
        {"Object Parameters", "StationName", u("ПС Западная")},
        {"Object Parameters", "InterfaceType", "1"},
        {"Object Parameters", "DeviceRequestInterfaceType", "1"},
        {"ContinuousRepeat Parameters", "isAlarmWindowDisplayed", "1"},
        {"ContinuousRepeat Parameters", "isMainWindowContinuousRepeatChecked", "0"},
        {"Protocol Parameters", "isWriteProtocolChecked", "1"},
        {"Protocol Parameters", "isShowProtocolOnScreenChecked", "1"},
        {"Protocol Parameters", "ProtocolFileName", "logfile.txt"},
        {"Ethernet Parameters", "MaskByte0", "127"},
        {"Ethernet Parameters", "MaskByte1", "0"},
        {"Ethernet Parameters", "MaskByte2", "0"},
        {"Ethernet Parameters", "Port", "1502"},
        {"Ethernet Parameters", "NumbersOfIPAddresses", "1-10,20"},
    };
    // The default "?" makes a missing key fail with a clear value, and `<< e.key` names which key.
    for (const auto &e : expected)
        EXPECT_EQ(
            ini.readString(QString::fromLatin1(e.section), QString::fromLatin1(e.key), QStringLiteral("?")),
            e.value)
            << e.key;
}

}  // namespace
