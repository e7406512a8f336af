// The three settings dialogs: fill from the live settings, show, apply on "Применить".
#include "app/settings_dialogs_controller.h"

#include "app/ethernet_parameters.h"
#include "app/field_check.h"
#include "app/parameters.h"
#include "app/program_parameters.h"
#include "app/serial_port_controller.h"
#include "app/settings.h"
#include "frame/link_busy_hold.h"
#include "frame/widgets.h"
#include "frame/workbench.h"
#include "modbus/exchange_log.h"
#include "modbus/request_engine.h"
#include "modbus/round_to_power.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace {
// Values compared with the result of wb_.execModal. Applied runs the dialog's apply step. In the
// Ethernet and program handlers only Cancelled refills the dialog; any other result leaves the
// dialog as the user left it.
enum DialogResult { Applied = 1, Cancelled = 2 };

// Converts a seconds field to whole milliseconds. The text is read as a real, multiplied by 1000
// and passed through RoundToPower with power 0 before the cast, so "1.5" gives 1500.
int secondsToMs(const QString &text)
{
    double seconds = 0;
    readRealText(text, &seconds);
    return static_cast<int>(RoundToPower(seconds * 1000, 0));
}

// Leaves only `wanted` checked in the group: every other button goes through uncheckRadio. With a
// null `wanted`, every button of the group ends unchecked.
void checkOnly(QRadioButton *wanted, std::initializer_list<QRadioButton *> group)
{
    for (QRadioButton *b : group)
        if (b != wanted) uncheckRadio(b);
    if (wanted) wanted->setChecked(true);
}
}  // namespace

// The main window's widgets are found by object name, and a pointer stays null when no such child
// exists; timer2_ and tree_ are tested before each later use. Each log-page button in the table is
// connected only when it is found.
SettingsDialogsController::SettingsDialogsController(
    Workbench &wb, SerialPortController &serialPort, TForm2 &form2, TForm3 &form3, TForm11 &form11)
    : wb_(wb), serialPort_(serialPort), form2_(form2), form3_(form3), form11_(form11)
{
    setObjectName(QStringLiteral("SettingsDialogsController"));
    QWidget *w = wb_.mainWindow();
    pageControl_ = w->findChild<QTabWidget *>(QStringLiteral("PageControl"));
    memo_ = w->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    timer2_ = w->findChild<QTimer *>(QStringLiteral("Timer2"));
    tree_ = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    const std::pair<const char *, void (SettingsDialogsController::*)()> buttons[] = {
        {"ButtonClearLogFile", &SettingsDialogsController::ButtonClearLogFileClick},
        {"ButtonClearMemoField", &SettingsDialogsController::ButtonClearMemoFieldClick},
        {"ButtonLoadFromFile", &SettingsDialogsController::ButtonLoadFromFileClick},
    };
    for (const auto &b : buttons)
        if (auto *button = w->findChild<QPushButton *>(QString::fromLatin1(b.first)))
            connect(button, &QPushButton::clicked, this, b.second);
}

// Hands the live settings to the parts that keep their own copy: the engine's timeout and number
// of tries, and the log's two switches. It also recomputes IPAddressPrefix from the mask bytes.
void SettingsDialogsController::pushSettings()
{
    const AppSettings &s = wb_.state.settings;
    wb_.engine().setRespondWaitingTimeout(s.RespondWaitingTimeout);
    wb_.engine().setNumberOfTryouts(s.NumberOfTryouts);
    wb_.protocol().isWriteProtocolChecked = s.isWriteProtocolChecked;
    wb_.protocol().isShowProtocolOnScreenChecked = s.isShowProtocolOnScreenChecked;
    wb_.state.IPAddressPrefix = ipAddressPrefixOf(s);
}

// ---- COM port

void SettingsDialogsController::ComParamsMenuClick()
{
    // The hold lives until the handler returns, so it covers both the modal dialog and the apply
    // step; the other two handlers do the same.
    LinkBusyHold hold(wb_.engine());
    fillComPortDialog();
    const int result = wb_.execModal(&form2_);
    // Unlike the Ethernet and program handlers, every result other than Applied refills this
    // dialog.
    if (result == Applied)
        applyComPortDialog();
    else
        // Everything again, not only the port list: the file written at close takes the
        // dialog's controls, and a cancelled speed must not reach it.
        fillComPortDialog();
}

void SettingsDialogsController::fillComPortDialog()
{
    // The port list is refilled first, then the other controls are set from the current port's
    // values.
    serialPort_.fillPortNumberComboBox();
    const TCommPort &p = serialPort_.port();
    // The speed is selected by its decimal text: a baud of 9600 selects the item "9600".
    TForm2::selectItem(form2_.Speed, QString::number(p.GetBaud()));
    switch (p.Parity()) {
    case paNone:
        form2_.P_None->setChecked(true);
        break;
    case paOdd:
        form2_.P_Odd->setChecked(true);
        break;
    case paEven:
        form2_.P_Even->setChecked(true);
        break;
    // Any other parity leaves the three radio buttons as they were.
    default:
        break;
    }
    QRadioButton *const bits[] = {form2_.Bits5, form2_.Bits6, form2_.Bits7, form2_.Bits8};
    // Data bits index the array by offset, so 7 selects bits[2], which is Bits7. A value outside
    // 5..8 checks nothing.
    if (p.DataBits() >= 5 && p.DataBits() <= 8) bits[p.DataBits() - 5]->setChecked(true);
    switch (p.StopBits()) {
    case sb1_0:
        form2_.Stop1->setChecked(true);
        break;
    case sb1_5:
        form2_.Stop15->setChecked(true);
        break;
    case sb2_0:
        form2_.Stop2->setChecked(true);
        break;
    }
}

void SettingsDialogsController::applyComPortDialog()
{
    // Another port: the port closes and opens again on it with the dialog's settings; the
    // same port stays as it is and gets the settings in place.
    serialPort_.changePortToDialogChoice();
    TCommPort &p = serialPort_.port();
    int speed = 0;
    // The speed reaches the port only when the combo text reads as an integer; otherwise the port
    // keeps its baud.
    if (readIntegerText(form2_.Speed->currentText(), &speed)) p.SetBaud(speed);
    // Parity, data bits and stop bits change only through a checked button. With none checked in a
    // group, the port keeps that value.
    if (form2_.P_Even->isChecked())
        p.SetParity(paEven);
    else if (form2_.P_None->isChecked())
        p.SetParity(paNone);
    else if (form2_.P_Odd->isChecked())
        p.SetParity(paOdd);
    const std::pair<QRadioButton *, uint16_t> bits[] = {
        {form2_.Bits5, 5}, {form2_.Bits6, 6}, {form2_.Bits7, 7}, {form2_.Bits8, 8}};
    for (const auto &b : bits)
        if (b.first->isChecked()) p.SetDataBits(b.second);
    const std::pair<QRadioButton *, TStopBits> stops[] = {
        {form2_.Stop1, sb1_0}, {form2_.Stop15, sb1_5}, {form2_.Stop2, sb2_0}};
    for (const auto &s : stops)
        if (s.first->isChecked()) p.SetStopBits(s.second);
}

// ---- Ethernet

void SettingsDialogsController::EthernetParamsMenuClick()
{
    LinkBusyHold hold(wb_.engine());
    fillEthernetDialog();
    const int result = wb_.execModal(&form11_);
    if (result == Applied)
        applyEthernetDialog();
    else if (result == Cancelled)
        fillEthernetDialog();
}

void SettingsDialogsController::fillEthernetDialog()
{
    const AppSettings &s = wb_.state.settings;
    form11_.EditMaskByte0->setText(QString::number(s.MaskByte0));
    form11_.EditMaskByte1->setText(QString::number(s.MaskByte1));
    form11_.EditMaskByte2->setText(QString::number(s.MaskByte2));
    form11_.EditEthernetPort->setText(QString::number(s.Port));
    form11_.EditBadAddresses->setText(s.NumbersOfIPAddresses);
}

void SettingsDialogsController::applyEthernetDialog()
{
    AppSettings &s = wb_.state.settings;
    // Each field is read by readIntegerText straight into the live settings.
    readIntegerText(form11_.EditMaskByte0->text(), &s.MaskByte0);
    readIntegerText(form11_.EditMaskByte1->text(), &s.MaskByte1);
    readIntegerText(form11_.EditMaskByte2->text(), &s.MaskByte2);
    readIntegerText(form11_.EditEthernetPort->text(), &s.Port);
    // The skip list is stored as typed; ExpandSkipList interprets it when it is used.
    s.NumbersOfIPAddresses = form11_.EditBadAddresses->text();
    // Nothing reconnects: the next survey and device selection take the new values.
    wb_.state.IPAddressPrefix = ipAddressPrefixOf(s);
}

// ---- Program

void SettingsDialogsController::ProgramParamsMenuClick()
{
    LinkBusyHold hold(wb_.engine());
    fillProgramDialog();
    const int result = wb_.execModal(&form3_);
    if (result == Applied)
        applyProgramDialog();
    else if (result == Cancelled)
        fillProgramDialog();
}

void SettingsDialogsController::fillProgramDialog()
{
    const MainFormState &st = wb_.state;
    const AppSettings &s = st.settings;
    TForm3 &f = form3_;
    // Milliseconds are shown as seconds: 2500 appears as realText(2.5).
    f.WaitingTimeout->setText(realText(s.RespondWaitingTimeout / 1000.0));
    f.RequestLength->setText(realText(s.DevicesRequestLength / 1000.0));
    f.NumberOfTryouts->setText(QString::number(s.NumberOfTryouts));
    f.CheckWriteProtocol->setChecked(s.isWriteProtocolChecked);
    f.CheckShowProtocolOnScreen->setChecked(s.isShowProtocolOnScreenChecked);
    // Called after both protocol boxes are set, so it runs on their new states.
    f.WriteProtocolChanged();
    f.EditProtocolFileName->setText(st.ProtocolFilePath);
    // Enabled only while a connected device is selected.
    f.ProgContinuousRepeat->setChecked(
        f.ProgContinuousRepeat->isEnabled() && s.isMainWindowContinuousRepeatChecked);
    // Called after the box's checked state is set from the setting.
    f.ProgContinuousRepeatClick();
    // After the alarm message of this session the box shows the message as off.
    f.CheckDisplayAlarmWindow->setChecked(s.isAlarmWindowDisplayed && !st.alarmMessageShown);
    f.Period->setText(QString::number(s.MainWindowContinuousRepeatPeriodValue));
    f.StationName->setText(s.StationName);
    // Only one interface radio is checked: the database first, then Ethernet, then RS-485. With no
    // flag set, all three are unchecked.
    checkOnly(st.UseDatabase ? f.rbDatabase
            : st.UseEthernet ? f.rbEthernet
            : st.UseRS485    ? f.rbModbus
                             : nullptr,
        {f.rbEthernet, f.rbModbus, f.rbDatabase});
}

void SettingsDialogsController::applyProgramDialog()
{
    MainFormState &st = wb_.state;
    AppSettings &s = st.settings;
    TForm3 &f = form3_;
    // Both time fields go back through secondsToMs, so "2.5" is stored as 2500.
    s.RespondWaitingTimeout = secondsToMs(f.WaitingTimeout->text());
    s.DevicesRequestLength = secondsToMs(f.RequestLength->text());
    readIntegerText(f.NumberOfTryouts->text(), &s.NumberOfTryouts);
    s.isShowProtocolOnScreenChecked = f.CheckShowProtocolOnScreen->isChecked();
    // Must run before isWriteProtocolChecked and ProtocolFilePath are overwritten, because it
    // compares the dialog with their old values. It runs after the show-on-screen box is copied,
    // so switching the log off still ends with showing off.
    applyLogChoice();
    s.isWriteProtocolChecked = f.CheckWriteProtocol->isChecked();
    st.ProtocolFilePath = f.EditProtocolFileName->text();

    s.isMainWindowContinuousRepeatChecked = f.ProgContinuousRepeat->isChecked();
    // The box left as it was shown keeps the user's setting; checked, it arms the message again.
    const bool alarmChecked = f.CheckDisplayAlarmWindow->isChecked();
    // Suppose the setting is on and the message was already shown, so the box was shown unchecked.
    // Left unchecked, alarmChecked equals the shown value and the setting stays on. Checked, the
    // setting is set on and alarmMessageShown is cleared. Unchecking a box that was shown checked
    // turns the setting off.
    if (alarmChecked != (s.isAlarmWindowDisplayed && !st.alarmMessageShown))
        s.isAlarmWindowDisplayed = alarmChecked;
    if (alarmChecked) st.alarmMessageShown = false;
    st.UseDatabase = f.rbDatabase->isChecked();
    st.UseEthernet = f.rbEthernet->isChecked();
    st.UseRS485 = f.rbModbus->isChecked();
    // The type is 1 only for RS-485 alone and 2 only for the database alone. It is 0 for Ethernet
    // alone, for no choice and for any mix.
    s.DeviceRequestInterfaceType = st.UseRS485 && !st.UseEthernet && !st.UseDatabase ? 1
        : st.UseDatabase && !st.UseEthernet && !st.UseRS485                          ? 2
                                                                                     : 0;
    if (s.isMainWindowContinuousRepeatChecked) {
        // The period is read only while continuous repeat is checked. A period of 5 seconds gives
        // Timer2 an interval of 5000 ms.
        readIntegerText(f.Period->text(), &s.MainWindowContinuousRepeatPeriodValue);
        // Re-arms regular polling with the new period; a stopped timer stays stopped.
        if (timer2_) timer2_->setInterval(s.MainWindowContinuousRepeatPeriodValue * 1000);
    }
    s.StationName = f.StationName->text();
    // The tree's first top-level item carries the station name. Nothing changes when there is no
    // tree or no item.
    if (tree_)
        if (QTreeWidgetItem *root = tree_->topLevelItem(0)) root->setText(0, s.StationName);
    // Runs last, so the engine and the log get every value copied above.
    pushSettings();
}

// The exchange log after the dialog: switched on, off, or another file.
void SettingsDialogsController::applyLogChoice()
{
    // The cases are chosen by the box against the still unchanged isWriteProtocolChecked: turned
    // on, turned off, or on with a different path. Off staying off, or on with the same path, does
    // nothing.
    AppSettings &s = wb_.state.settings;
    const bool wanted = form3_.CheckWriteProtocol->isChecked();
    const QString file = form3_.EditProtocolFileName->text();
    QWidget *logPage = wb_.page(MainPage::Log);
    const int logIndex = static_cast<int>(MainPage::Log);
    const QString missing =
        QStringLiteral("Вы выбрали ведение протокола. Файла протокола нет. Он будет создан.");
    if (wanted && !s.isWriteProtocolChecked) {
        {
            // Signals are blocked only inside these braces, so showing the tab emits no page
            // change.
            const QSignalBlocker block(pageControl_);
            setTabShown(pageControl_, logIndex, true);
        }
        logPage->setEnabled(true);
        openLogFile(file, missing);
    } else if (!wanted && s.isWriteProtocolChecked) {
        // Switching the log off also switches its on-screen display off.
        s.isShowProtocolOnScreenChecked = false;
        {
            // Switching pages here runs no page entry action.
            const QSignalBlocker block(pageControl_);
            const int mainIndex = static_cast<int>(MainPage::MainWindow);
            if (pageControl_->currentIndex() == logIndex && pageControl_->isTabVisible(mainIndex))
                pageControl_->setCurrentIndex(mainIndex);
            setTabShown(pageControl_, logIndex, false);
        }
        logPage->setEnabled(false);
        wb_.protocol().close();
    } else if (wanted && file != wb_.state.ProtocolFilePath) {
        openLogFile(file, missing);
    }
}

void SettingsDialogsController::openLogFile(const QString &path, const QString &missingText)
{
    ExchangeLog &log = wb_.protocol();
    // The log is given the open database files before any open or create on `path`.
    log.setProtectedFiles(wb_.openDatabaseFiles());
    if (log.openExisting(path)) return;
    wb_.showMessage(QStringLiteral("Ошибка"), missingText, DialogIcon::Error);
    // If the engine reports that it is closing once the message box is dismissed, no file is
    // created.
    if (wb_.engine().isClosing()) return;
    if (!log.create(path))
        wb_.showMessage(QStringLiteral("Ошибка"),
            QStringLiteral("Не удалось создать файл протокола ") + path + QStringLiteral(": ") +
                log.errorString(),
            DialogIcon::Error);
}
