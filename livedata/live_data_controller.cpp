/*
 * Runs the live reads of the main page and the windows opened from it, with every read kept inside
 * a DeviceOperation. A read fills the workbench's device data, and the page is then redrawn from
 * that data. The signalization read updates the two indicator labels and may open the alarm
 * message, which `alarmMessageArmed` and `wb_.state.alarmMessageShown` limit to once per enabling.
 * The self-diagnosis circle opens TForm12 and both labels open TForm13, whose close by the window
 * manager can lead to `resetDeviceSignals`. `blinkIndicators` is one timer step that recolours the
 * three circles from the signalization flags.
 */
#include "livedata/live_data_controller.h"

#include "frame/device_operation.h"
#include "frame/window_link_address.h"
#include "frame/workbench.h"
#include "livedata/indicator_widgets.h"
#include "livedata/live_reads.h"
#include "livedata/main_window_page.h"
#include "livedata/samodiag_window.h"
#include "livedata/signalization_window.h"
#include "livedata/widget_style.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {
// The text of the critical box that `showAlarmMessage` opens.
const char *const kAlarmText =
    "Произошло срабатывание сигнализации. Для просмотра более подробной информации "
    "нажмите на индикатор \"Авария\" в Главном окне.";
// Shown only after `resetDeviceSignals` returns true.
const char *const kResetDone = "Сброс сигналов событий для устройства КТЗ-РПН выполнен успешно.";
// The Yes/No question asked before the reset.
const char *const kResetQuestion = "Выполнить сброс сигналов событий в устройстве КТЗ-РПН?";

// The manual register command that zeroes the signalization words.
struct ResetField {
    // Object name of a line edit searched for under the main window.
    const char *edit;
    // Text typed into that edit, which is also passed to `parseManualCommand`.
    const char *value;
};
// The five fields in the order in which `parseManualCommand` takes them, so `kResetFields[0..4]`
// feed its arguments by index. The last field holds fourteen zeros, each followed by a semicolon.
const ResetField kResetFields[] = {{"Edit1", "1"}, {"Edit2", "16"}, {"Edit3", "16"}, {"Edit4", "14"},
    {"Edit5", "0;0;0;0;0;0;0;0;0;0;0;0;0;0;"}};

// The literals in this file are UTF-8 encoded, so decoding them as UTF-8 keeps the Cyrillic text
// intact, where a Latin-1 conversion would garble it.
QString text(const char *s)
{
    return QString::fromUtf8(s);
}
}  // namespace

// The page is built on the workbench's main-window widget, and its signals are connected to this
// controller's handlers.
LiveDataController::LiveDataController(Workbench &wb, TForm12 *form12, TForm13 *form13)
    : wb_(wb), form12_(form12), form13_(form13)
{
    setObjectName(QStringLiteral("LiveDataController"));
    // MainWindowPage takes the page widget as its QObject parent, so its lifetime follows that
    // widget and not this controller.
    page_ = new MainWindowPage(wb.page(MainPage::MainWindow));
    connect(page_->ShapeKTZRPNSelfDyagnosis, &IndicatorCircle::pressed, this,
        &LiveDataController::ShapeKTZRPNSelfDyagnosisMouseDown);
    // Both labels open the same signalization window.
    for (ClickableLabel *l : {page_->KTZRPNSwitchingOnLabel, page_->KTZRPNProtectionLabel})
        connect(l, &ClickableLabel::clicked, this, &LiveDataController::KTZRPNSwitchingOnLabelClick);

    // The debugging page carries the operations as buttons too.
    if (auto *debug = qobject_cast<QBoxLayout *>(wb.page(MainPage::Debug)->layout())) {
        // All three debug buttons go into one row, which is appended to the debug page only when
        // that page's layout is a QBoxLayout; otherwise no buttons are made.
        auto *row = new QHBoxLayout;
        // The connection uses `this` as its context, so Qt drops it when the controller is
        // destroyed. The lambdas passed in drop the bool results of the handlers.
        auto button = [this, row](const char *name, const QString &caption, auto handler) {
            auto *b = new QPushButton(caption);
            b->setObjectName(QString::fromLatin1(name));
            connect(b, &QPushButton::clicked, this, handler);
            row->addWidget(b);
        };
        button("KTZRPNGetMainWindowDataButton", QStringLiteral("Получить данные главного окна"),
            [this] { KTZRPNGetMainWindowDataButtonClick(); });
        button("KTZRPNClearMainWindowButton", QStringLiteral("Очистить главное окно"),
            [this] { KTZRPNClearMainWindowButtonClick(); });
        button("KTZRPNGetSignalizationDataButton", QStringLiteral("Получить данные сигнализации"),
            [this] { KTZRPNGetSignalizationDataButtonClick(); });
        // The stretch keeps the buttons packed on the left.
        row->addStretch(1);
        debug->addLayout(row);
    }
}

// Nothing is deleted here: the page belongs to its widget, and the two windows are only
// referenced.
LiveDataController::~LiveDataController() = default;

// Returns false without touching the page when the operation does not start. The address comes
// from `windowLinkAddress` for the current device.
bool LiveDataController::KTZRPNGetMainWindowDataButtonClick()
{
    DeviceOperation op(wb_.engine(), wb_.state.QuietMode, text(LiveTexts::MainWindowRunning));
    if (!op.started()) return false;
    // A failed block returns before `finish`, so no success texts are reported and the page keeps
    // its old values.
    if (!readMainWindowBlocks(op, windowLinkAddress(op.engine(), wb_.state.CurrentDeviceAddress)))
        return false;
    // The page is redrawn before `finish`, so it is already up to date when success is reported.
    showMainWindowData();
    op.finish(text(LiveTexts::MainWindowLog), text(LiveTexts::MainWindowDone));
    return true;
}

// The config is passed as modifiable because `buildMainWindowView` caps each drive's `OtpNumber`
// at the tap count.
void LiveDataController::showMainWindowData()
{
    DeviceDataState &data = wb_.deviceData();
    page_->show(
        buildMainWindowView(data.MainWindow, data.Signalization, wb_.config().ControlConfigFromDevice));
}

// Each tick, a circle whose flag is off turns dark. A circle with a partner copies the partner's
// state of this tick. A circle without one toggles its own colour. Example: warning and alarm are
// both set, and warning was dark yellow; warning turns yellow, failure sees yellow and turns red,
// and self-diagnosis follows warning and turns red. On the next tick all three turn dark together.
void LiveDataController::blinkIndicators()
{
    const SignalizationData &s = wb_.deviceData().Signalization;
    IndicatorCircle *warning = page_->ShapeKTZRPNWarning;
    IndicatorCircle *failure = page_->ShapeKTZRPNFailure;
    const QColor yellow = LiveColour::yellow(), red = LiveColour::red();
    // In table order, so a follower sees its partner's colour of this tick: circles that
    // blink together stay in phase.
    auto step = [](IndicatorCircle *c, bool flag, const QColor &lit, const QColor &dark,
                    IndicatorCircle *partner, const QColor &partnerLit) {
        // A lit colour is never kept once the flag clears.
        if (!flag)
            c->setBrushColour(dark);
        else if (partner)
            c->setBrushColour(partner->brushColour() == partnerLit ? lit : dark);
        else
            c->setBrushColour(c->brushColour() == lit ? dark : lit);
    };
    // Warning has no partner and must run first, because the other two circles read its colour for
    // this tick.
    step(warning, s.WarningActive, yellow, LiveColour::darkYellow(), nullptr, QColor());
    // With no warning, failure toggles on its own.
    step(failure, s.AlarmActive, red, LiveColour::darkRed(), s.WarningActive ? warning : nullptr, yellow);
    // Self-diagnosis follows warning when warning is active, otherwise failure when the alarm is
    // active, otherwise nothing; `partnerLit` matches whichever partner is chosen.
    IndicatorCircle *partner = s.WarningActive ? warning : s.AlarmActive ? failure : nullptr;
    step(page_->ShapeKTZRPNSelfDyagnosis, s.SelfDiagnosisFault, red, LiveColour::darkRed(), partner,
        s.WarningActive ? yellow : red);
}

// Only the three booleans are reset; the other signalization words keep the last read. The next
// blink darkens every circle.
void LiveDataController::KTZRPNClearMainWindowButtonClick()
{
    page_->clear();
    SignalizationData &s = wb_.deviceData().Signalization;
    s.AlarmActive = false;
    s.WarningActive = false;
    s.SelfDiagnosisFault = false;
}

// Has a side effect: while the setting is off, the shown flag is reset, so re-enabling the setting
// lets the message appear once more.
bool LiveDataController::alarmMessageArmed()
{
    // Switched off by the user: the next enabling arms the message again.
    if (!wb_.state.settings.isAlarmWindowDisplayed) wb_.state.alarmMessageShown = false;
    return wb_.state.settings.isAlarmWindowDisplayed && !wb_.state.alarmMessageShown;
}

// The inner scope destroys the operation before the alarm message can open.
bool LiveDataController::KTZRPNGetSignalizationDataButtonClick()
{
    {
        DeviceOperation op(wb_.engine(), wb_.state.QuietMode, text(LiveTexts::SignalizationRunning));
        if (!op.started()) return false;
        if (!readSignalizationBlock(op, windowLinkAddress(op.engine(), wb_.state.CurrentDeviceAddress)))
            return false;
        page_->showIndicators(indicatorLabelsFor(wb_.deviceData().Signalization));
        op.finish(text(LiveTexts::SignalizationLog), text(LiveTexts::SignalizationDone));
    }
    const SignalizationData &s = wb_.deviceData().Signalization;
    // A warning alone never raises the message. `alarmMessageArmed` is evaluated last, so its
    // reset side effect only runs when the other conditions already hold.
    if ((s.AlarmActive || s.SelfDiagnosisFault) && !wb_.engine().batchOperationActive() &&
        alarmMessageArmed()) {
        // The flag is set before the modal box opens, so a read that runs during its event loop
        // finds the message already shown.
        wb_.state.alarmMessageShown = true;
        showAlarmMessage();
    }
    return true;
}

// The box is parented to the main window and shown through the workbench's `execModal`.
void LiveDataController::showAlarmMessage()
{
    QMessageBox box(
        QMessageBox::Critical, QStringLiteral("Авария"), text(kAlarmText), QMessageBox::Ok, wb_.mainWindow());
    // If Qt's internal label named "qt_msgbox_label" is not found, the box keeps its default look.
    box.setObjectName(QStringLiteral("AlarmMessage"));
    // A red, larger, centred text: the message must not be overlooked.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        QFont f = label->font();
        f.setPointSize(16);
        label->setFont(f);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        label->setPalette(p);
        label->setAlignment(Qt::AlignCenter);
    }
    wb_.execModal(&box);
}

// The window shows `SelfDiagnosis1`/`SelfDiagnosis2` for the device's config. After it closes, the
// fault flag is recomputed from bit 0 of `StatusWord`. Example: 0x0003 gives true, 0x0002 gives
// false.
void LiveDataController::ShapeKTZRPNSelfDyagnosisMouseDown()
{
    SignalizationData &s = wb_.deviceData().Signalization;
    form12_->setWords(s.SelfDiagnosis1, s.SelfDiagnosis2, wb_.config().ControlConfigFromDevice);
    wb_.execModal(form12_);
    // The device's own summary bit, not the window's words, says whether a fault is present.
    s.SelfDiagnosisFault = (s.StatusWord & 1) != 0;
}

// An accepted dialog, or one rejected by Escape, returns here with nothing sent. Only a rejection
// together with a close by system command goes on to the question.
void LiveDataController::KTZRPNSwitchingOnLabelClick()
{
    form13_->setWords(wb_.deviceData().Signalization, wb_.config().ControlConfigFromDevice);
    const int result = wb_.execModal(form13_);
    if (result != QDialog::Rejected || !form13_->closedBySystemCommand()) return;
    // Escape only closes; the window manager's close offers the reset, after a question.
    if (wb_.showMessage(QStringLiteral("Подтверждение"), text(kResetQuestion), DialogIcon::Question,
            {DialogButton::Yes, DialogButton::No}) != DialogButton::Yes)
        return;
    // On false no further message is shown here.
    if (resetDeviceSignals())
        wb_.showMessage(QStringLiteral("Успешное выполнение"), text(kResetDone), DialogIcon::Information);
}

// Refuses before touching any edit when the link is busy or the engine is closing. Otherwise it
// fills the edits, parses the same five strings, and sends the result inside an operation.
bool LiveDataController::resetDeviceSignals()
{
    RequestEngine &engine = wb_.engine();
    if (engine.linkBusy() || engine.isClosing()) return false;
    // The fields of the manual register command show what is sent, as when typed there.
    for (const ResetField &f : kResetFields)
        if (auto *e = wb_.mainWindow()->findChild<QLineEdit *>(QString::fromLatin1(f.edit)))
            e->setText(QString::fromLatin1(f.value));
    // The command is built from the table strings, not read back from the edits, so a missing edit
    // does not change what is sent.
    const std::optional<ManualCommand> cmd = parseManualCommand(QString::fromLatin1(kResetFields[0].value),
        QString::fromLatin1(kResetFields[1].value), QString::fromLatin1(kResetFields[2].value),
        QString::fromLatin1(kResetFields[3].value), QString::fromLatin1(kResetFields[4].value));
    if (!cmd) return false;
    DeviceOperation op(engine, wb_.state.QuietMode,
        QStringLiteral("Идет запись данных группы регистров устройства КТЗ-РПН."));
    if (!op.started()) return false;
    // A refused command returns before `finish`, so neither success text is reported.
    if (!engine.runManualCommand(*cmd, wb_.state.CurrentDeviceAddress, nullptr)) return false;
    op.finish(QStringLiteral("Запись данных группы регистров устройства КТЗ-РПН выполнена успешно."),
        QStringLiteral("Закончена запись данных группы регистров."));
    return true;
}
