/*
 * Builds the program settings dialog in a two-column grid: interface choice, device time-outs and
 * try count, regular polling, exchange-log options with a file picker, and the station name. Two
 * handlers enable the dependent controls only while the check box they hang on is on; the
 * constructor runs both once so that the starting state matches. The OK handler checks the numeric
 * fields against the ranges the settings reader uses, and also checks the station name. It stops
 * at the first failure with an error box and closes with 1 only when every check passes. Cancel
 * and Escape close with 2.
 */
#include "app/program_parameters.h"

#include "app/field_check.h"
#include "app/settings.h"
#include "common/dialogs.h"
#include "frame/app_settings.h"
#include "frame/widgets.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// A narrow line edit with a starting text, used for the short numeric fields.
QLineEdit *edit(const char *name, const QString &text)
{
    auto *e = named(new QLineEdit(text), name);
    e->setMaximumWidth(90);
    return e;
}

// A read-only box in the button-face colour.
void faceColoured(QLineEdit *e)
{
    // Read-only, so the log file name changes only through the file picker. The Base colour set to
    // the button colour marks the box as not editable.
    e->setReadOnly(true);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    e->setPalette(p);
}
}  // namespace

TForm3::TForm3(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Параметры программы"));
    setDialogBorderWithoutIcons(this);

    InterfaceGroup =
        named(new QGroupBox(QStringLiteral("Тип интерфейса связи с верхним уровнем")), "InterfaceGroup");
    rbEthernet = named(new QRadioButton(QStringLiteral("Опрашивать Ethernet")), "rbEthernet");
    rbModbus = named(new QRadioButton(QStringLiteral("Опрашивать RS-485")), "rbModbus");
    rbDatabase = named(new QRadioButton(QStringLiteral("Работать с устройствами из БД")), "rbDatabase");
    auto *il = new QVBoxLayout(InterfaceGroup);
    il->addWidget(rbEthernet);
    il->addWidget(rbModbus);
    il->addWidget(rbDatabase);

    DeviceGroup = named(new QGroupBox(QStringLiteral("Параметры устройства")), "DeviceGroup");
    // Starting values in seconds, the unit the dialog shows.
    WaitingTimeout = edit("WaitingTimeout", QStringLiteral("5"));
    RequestLength = edit("RequestLength", realText(0.2));
    NumberOfTryouts = edit("NumberOfTryouts", QStringLiteral("3"));
    auto *dl = new QGridLayout(DeviceGroup);
    dl->addWidget(new QLabel(QStringLiteral("Таймаут ожидания ответа\nпри опросе устройства (сек)")), 0, 0);
    dl->addWidget(WaitingTimeout, 0, 1);
    dl->addWidget(
        new QLabel(QStringLiteral("Таймаут ожидания ответа при\nсканировании устройства (сек)")), 1, 0);
    dl->addWidget(RequestLength, 1, 1);
    dl->addWidget(new QLabel(QStringLiteral("Число попыток опроса")), 2, 0);
    dl->addWidget(NumberOfTryouts, 2, 1);

    ContinuousRepeatGroup =
        named(new QGroupBox(QStringLiteral("Параметры постоянного опроса")), "ContinuousRepeatGroup");
    ProgContinuousRepeat = named(new QCheckBox(QStringLiteral("Вести опрос")), "ProgContinuousRepeat");
    Period = edit("Period", QStringLiteral("60"));
    CheckDisplayAlarmWindow =
        named(new QCheckBox(QStringLiteral("Отображать окно\nпредупреждения об аварии")),
            "CheckDisplayAlarmWindow");
    auto *rl = new QGridLayout(ContinuousRepeatGroup);
    rl->addWidget(ProgContinuousRepeat, 0, 0, 1, 2);
    rl->addWidget(new QLabel(QStringLiteral("Период опроса (сек)")), 1, 0);
    rl->addWidget(Period, 1, 1);
    rl->addWidget(CheckDisplayAlarmWindow, 2, 0, 1, 2);

    ProtocolGroup = named(new QGroupBox(QStringLiteral("Параметры протокола")), "ProtocolGroup");
    CheckWriteProtocol = named(new QCheckBox(QStringLiteral("Вести протокол")), "CheckWriteProtocol");
    CheckShowProtocolOnScreen =
        named(new QCheckBox(QStringLiteral("Отображать протокол на экране")), "CheckShowProtocolOnScreen");
    // The log file name until a file is picked or stored settings replace it.
    EditProtocolFileName = named(new QLineEdit(QStringLiteral("logfile.txt")), "EditProtocolFileName");
    faceColoured(EditProtocolFileName);
    ButtonSetProtocolFileName =
        named(new QPushButton(QStringLiteral("Задать файл протокола")), "ButtonSetProtocolFileName");
    auto *pl = new QVBoxLayout(ProtocolGroup);
    pl->addWidget(CheckWriteProtocol);
    pl->addWidget(CheckShowProtocolOnScreen);
    pl->addWidget(new QLabel(QStringLiteral("Имя файла протокола")));
    pl->addWidget(EditProtocolFileName);
    pl->addWidget(ButtonSetProtocolFileName);
    pl->addStretch(1);

    ObjectGroup = named(new QGroupBox(QStringLiteral("Параметры объекта")), "ObjectGroup");
    StationName = named(new QLineEdit, "StationName");
    auto *ol = new QHBoxLayout(ObjectGroup);
    ol->addWidget(new QLabel(QStringLiteral("Имя объекта")));
    ol->addWidget(StationName, 1);

    ProgramParamsOKButton = named(new QPushButton(QStringLiteral("Применить")), "ProgramParamsOKButton");
    ProgramParamsCancelButton =
        named(new QPushButton(QStringLiteral("Отменить")), "ProgramParamsCancelButton");
    // Keeps Enter from pressing any of these as a default button; keyPressEvent handles Enter
    // instead.
    for (QPushButton *b : {ButtonSetProtocolFileName, ProgramParamsOKButton, ProgramParamsCancelButton})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ProgramParamsOKButton);
    buttons->addWidget(ProgramParamsCancelButton);

    auto *grid = new QGridLayout(this);
    grid->addWidget(InterfaceGroup, 0, 0);
    grid->addWidget(DeviceGroup, 1, 0);
    grid->addWidget(ContinuousRepeatGroup, 2, 0);
    // The protocol group spans the first two rows of the right column, and the button row spans
    // both columns at the bottom.
    grid->addWidget(ProtocolGroup, 0, 1, 2, 1);
    grid->addWidget(ObjectGroup, 2, 1);
    grid->addLayout(buttons, 3, 0, 1, 2);

    OpenProtocolDataDialog.Title = QStringLiteral("Выбрать файл протокола");
    OpenProtocolDataDialog.Filter = QStringLiteral("Текстовые файлы (*.txt)|*.txt|Все файлы (*.*)|*.*");
    OpenProtocolDataDialog.DefaultExt = QStringLiteral("*.txt");
    // A name that does not exist yet is accepted, so a new log file can be started.
    OpenProtocolDataDialog.FileMustExist = false;

    // Code that sets the check boxes runs their handlers as a click does.
    connect(ProgContinuousRepeat, &QCheckBox::toggled, this, &TForm3::ProgContinuousRepeatClick);
    connect(CheckWriteProtocol, &QCheckBox::toggled, this, &TForm3::WriteProtocolChanged);
    connect(ButtonSetProtocolFileName, &QPushButton::clicked, this, &TForm3::ButtonSetProtocolFileNameClick);
    connect(ProgramParamsOKButton, &QPushButton::clicked, this, &TForm3::ProgramParamsOKButtonClick);
    connect(ProgramParamsCancelButton, &QPushButton::clicked, this, &TForm3::ProgramParamsCancelButtonClick);
    // Unchecked boxes emit no toggled signal during construction, so the handlers are called
    // directly. The period edit, the show-on-screen box and the file button therefore start
    // disabled.
    ProgContinuousRepeatClick();
    WriteProtocolChanged();
}

void TForm3::ProgContinuousRepeatClick()
{
    Period->setEnabled(ProgContinuousRepeat->isChecked());
}

void TForm3::WriteProtocolChanged()
{
    const bool on = CheckWriteProtocol->isChecked();
    // Turning logging off also clears show-on-screen, so the screen display never stays on without
    // logging.
    if (!on) CheckShowProtocolOnScreen->setChecked(false);
    CheckShowProtocolOnScreen->setEnabled(on);
    ButtonSetProtocolFileName->setEnabled(on);
}

void TForm3::ButtonSetProtocolFileNameClick()
{
    // Returns at once while logging is off, the same state in which WriteProtocolChanged disables
    // this button.
    if (!CheckWriteProtocol->isChecked()) return;
    if (dialogs().message(QStringLiteral("Подтверждение выбора устройства"),
            QStringLiteral("Текущий файл протокола будет закрыт. Вы хотите продолжить?"),
            DialogIcon::Question, {DialogButton::Ok, DialogButton::Cancel}) != DialogButton::Ok)
        return;
    // Reset on each use, so the picker opens in the data directory with no name filled in.
    OpenProtocolDataDialog.InitialDir = ExeDirectory();
    OpenProtocolDataDialog.FileName.clear();
    // Cancelling the picker keeps the current file name.
    if (!OpenProtocolDataDialog.Execute()) return;
    const QString chosen = OpenProtocolDataDialog.FileName;
    // The log is appended to: a pipe or a device would block or take the lines.
    const QFileInfo info(chosen);
    // A name that does not exist yet passes and becomes a new regular file.
    if (info.exists() && !info.isFile()) {
        dialogs().error(QStringLiteral("Ошибка"),
            QStringLiteral("Файл ") + chosen +
                QStringLiteral(" не является обычным файлом. Файл протокола не изменен."));
        return;
    }
    // Stored as an absolute path, so a relative choice is resolved against the current directory
    // at this moment.
    EditProtocolFileName->setText(info.absoluteFilePath());
}

bool TForm3::CheckForTypeAndDiap(
    FieldKind kind, const char *controlName, double upper, double lower, const QString &description)
{
    // Looks the edit up by object name, so controlName must match the name the edit was given in
    // the constructor. When no such child exists, the check runs on empty text.
    auto *box = findChild<QLineEdit *>(QString::fromLatin1(controlName));
    const QString text = box ? box->text() : QString();
    if (kind == RealField) return checkRealField(text, description, lower, upper);
    // Integer bounds are truncated toward zero; for example, 2.9 becomes 2.
    return checkIntegerField(text, description, static_cast<int>(lower), static_cast<int>(upper));
}

void TForm3::ProgramParamsOKButtonClick()
{
    using namespace SettingsRange;
    // The settings file is held to the same ranges.
    const double minS = kMinTimeoutMs / 1000.0, maxS = kMaxTimeoutMs / 1000.0;
    // The file keeps these time-outs in milliseconds while the edits show seconds, so the limits
    // are divided by 1000; for example, 500 ms becomes 0.5 s. The checks run in order and the
    // first failure returns, so only one error box is shown at a time and the dialog stays open.
    if (!CheckForTypeAndDiap(RealField, "WaitingTimeout", maxS, minS,
            QStringLiteral("таймаута ожидания ответа при опросе устройства")))
        return;
    if (!CheckForTypeAndDiap(RealField, "RequestLength", maxS, minS,
            QStringLiteral("таймаута ожидания ответа при сканировании устройства")))
        return;
    if (!CheckForTypeAndDiap(IntegerField, "NumberOfTryouts", kMaxTryouts, kMinTryouts,
            QStringLiteral("числа попыток опроса")))
        return;
    // The period is checked only while polling is on. Otherwise its edit is disabled and its text
    // is not held to the range.
    if (ProgContinuousRepeat->isChecked() &&
        !CheckForTypeAndDiap(
            IntegerField, "Period", kMaxPeriod, kMinPeriod, QStringLiteral("периода опроса")))
        return;
    // A blank name would leave the tree's root without a text.
    if (StationName->text().trimmed().isEmpty()) {
        dialogs().error(
            QStringLiteral("Ошибка ввода имени объекта"), QStringLiteral("Необходимо задать имя объекта!"));
        return;
    }
    // Result 1 is reached only after every check above has passed.
    done(1);
}

void TForm3::keyPressEvent(QKeyEvent *e)
{
    // When the helper leaves the key alone, QDialog's handling runs, so Escape still reaches
    // reject and closes with result 2.
    if (!pressFocusedButtonOnEnter(this, e)) QDialog::keyPressEvent(e);
}
