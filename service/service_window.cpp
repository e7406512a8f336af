/*
 * Builds the service dialog from one static table of groups. Each group becomes a group box with a
 * two-column grid of buttons. Every button emits actionChosen with its code and then ends the
 * dialog with ActionResult, so the caller learns the code before exec returns. The calibration
 * group also gets a 2×3 block of read-only coefficient edits below its buttons; they are kept in
 * coefficientEdits_ for showCoefficients. buttons() flattens the same table, and button(code)
 * finds a widget by the objectName from that table, so codes, objectNames and the dialog's
 * children all come from one place.
 */
#include "service/service_window.h"

#include "config/number_text.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// One group box of the window: its objectName, its caption as UTF-8 text, and its buttons in grid
// order.
struct Group {
    const char *objectName;
    const char *caption;
    QVector<ServiceButton> buttons;
};

// A function-local static built on first use, so the constructor and buttons() read the same
// table. Codes are not in numeric order (25 sits after 3, and 33 and 34 come after 36); the window
// lays buttons out in table order, not by code.
const QVector<Group> &groups()
{
    static const QVector<Group> g = {
        {"SocketGroupBox", "Подключение по сокету",
            {{10, "ServiceOpenSocketButton", "Подключиться"},
                {11, "ServiceCloseSocketButton", "Отключиться"}}},
        {"DeviceDataGroupBox", "Получение данных устройства",
            {{1, "ServiceGetAllDataButton", "Получить все данные устройства"},
                {2, "ServiceGetMainWindowDataButton", "Получить данные главного окна"},
                {3, "ServiceGetSignalizationDataButton", "Получить данные сигнализации"},
                {25, "ServiceRequestBreakButton", "Прервать опрос устройства"}}},
        {"ClearDataGroupBox", "Очистка данных устройства и программы",
            {{20, "ServiceClearArchiveJournalButton", "Очистить журнал измерений"},
                {21, "ServiceClearEventsJournalButton", "Очистить журнал событий"},
                {22, "ServiceClearSwitchJournalButton", "Очистить журнал переключений"},
                {26, "ServiceClearOscillogramsButton", "Очистить данные осциллограмм"},
                {23, "ServiceClearAllDeviceDataButton", "Очистить все данные устройства"},
                {24, "ServiceSetDefaultConfigButton", "Установить конфигурацию по умолчанию"},
                {30, "ServiceClearArchiveDatabaseButton", "Очистить БД измерений"},
                {31, "ServiceClearEventsDatabaseButton", "Очистить БД событий"},
                {32, "ServiceClearSwitchDatabaseButton", "Очистить БД переключений"},
                {35, "ServiceClearOscillogramsDatabaseButton", "Очистить БД осциллограмм"},
                {36, "ServiceClearAllDatabasesButton", "Очистить все БД для программы"},
                {33, "ServiceClearMainWindowButton", "Очистить главное окно"},
                {34, "ServiceClearDeviceAndDatabaseButton", "Очистить данные устройства и БД"}}},
        {"CalibrationGroupBox", "Калибровка токов устройства",
            {{40, "ServiceCalibration500Button", "Калибровка 500 А"},
                {41, "ServiceCalibration2000Button", "Калибровка 2000 А"}}},
    };
    return g;
}

// Indexed [ab][phase]: row 0 names the CoefA edits and row 1 the CoefB edits, the same layout as
// coefficientEdits_.
const char *const kCoefficientNames[2][3] = {
    {"CoefAPhaseAEdit", "CoefAPhaseBEdit", "CoefAPhaseCEdit"},
    {"CoefBPhaseAEdit", "CoefBPhaseBEdit", "CoefBPhaseCEdit"},
};
// Phase letters for the labels, converted with fromUtf8 like the captions.
const char *const kPhaseLetters[3] = {"А", "В", "С"};
}  // namespace

const QVector<ServiceButton> &TForm14::buttons()
{
    // Concatenates the groups' buttons once, in groups() order. button(code) searches this list,
    // so if a code appeared twice the first entry would win.
    static const QVector<ServiceButton> all = [] {
        QVector<ServiceButton> v;
        for (const Group &g : groups()) v += g.buttons;
        return v;
    }();
    return all;
}

TForm14::TForm14(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form14"));
    setWindowTitle(QStringLiteral("Сервисные функции КТЗ-РПН"));
    // A dialog border with the system menu only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
        Qt::WindowCloseButtonHint);

    auto *outer = new QVBoxLayout(this);
    for (const Group &g : groups()) {
        auto *box = new QGroupBox(QString::fromUtf8(g.caption), this);
        box->setObjectName(QString::fromLatin1(g.objectName));
        auto *grid = new QGridLayout(box);
        // n counts the buttons placed so far in this group. The button goes to row n/2, column
        // n%2; for example, the fifth button (n = 4) lands in row 2, column 0.
        int n = 0;
        for (const ServiceButton &b : g.buttons) {
            auto *button = new QPushButton(QString::fromUtf8(b.caption), box);
            button->setObjectName(QString::fromLatin1(b.objectName));
            // Without this, a focused button in a QDialog becomes the default, and Enter would run
            // its action.
            button->setAutoDefault(false);
            grid->addWidget(button, n / 2, n % 2);
            ++n;
            // The code is copied into a local so that the lambda captures a value, not a reference
            // to the loop element.
            const int code = b.code;
            // The signal is emitted before done(), so connected slots get the code while the
            // dialog is still open. done(ActionResult) then makes exec() return 6.
            connect(button, &QPushButton::clicked, this, [this, code] {
                emit actionChosen(code);
                done(ActionResult);
            });
        }
        if (QLatin1String(g.objectName) == QLatin1String("CalibrationGroupBox")) {
            // The first row after the buttons. Two buttons fill row 0, so (2 + 1) / 2 = 1 and the
            // coefficients take rows 1 and 2. An odd count such as 3 gives row 2, past the
            // half-filled row.
            const int row = (n + 1) / 2;
            for (int ab = 0; ab < 2; ++ab)
                for (int ph = 0; ph < 3; ++ph) {
                    auto *label = new QLabel(QStringLiteral("Коэффициент %1 фазы %2")
                                                 .arg(ab == 0 ? QStringLiteral("A") : QStringLiteral("B"),
                                                     QString::fromUtf8(kPhaseLetters[ph])),
                        box);
                    auto *edit = new QLineEdit(box);
                    edit->setObjectName(QString::fromLatin1(kCoefficientNames[ab][ph]));
                    edit->setReadOnly(true);
                    // Kept so that showCoefficients and coefficientEdit can reach the edits
                    // without a findChild lookup.
                    coefficientEdits_[ab][ph] = edit;
                    auto *cell = new QVBoxLayout;
                    cell->addWidget(label);
                    cell->addWidget(edit);
                    grid->addLayout(cell, row + ab, ph);
                }
        }
        outer->addWidget(box);
    }
    auto *close = new QPushButton(QStringLiteral("Закрыть окно сервисных функций"), this);
    close->setObjectName(QStringLiteral("ServiceCloseButton"));
    close->setAutoDefault(false);
    // Closing emits no actionChosen and makes exec() return CloseResult (7), so the caller can
    // tell it apart from an action.
    connect(close, &QPushButton::clicked, this, [this] { done(CloseResult); });
    outer->addWidget(close);
}

QPushButton *TForm14::button(int code) const
{
    // Maps a code to its objectName through the static table, then looks the widget up among the
    // dialog's children. An unknown code falls through to nullptr.
    for (const ServiceButton &b : buttons())
        if (b.code == code) return findChild<QPushButton *>(QString::fromLatin1(b.objectName));
    return nullptr;
}

void TForm14::showCoefficients(const PhaseCoefficients &c)
{
    // Writes CoefA into row 0 and CoefB into row 1, each formatted to three decimals. This relies
    // on the calibration group's edits, which the constructor always creates from the table.
    for (int ph = 0; ph < 3; ++ph) {
        coefficientEdits_[0][ph]->setText(formatRounded(c.CoefA[ph], 3));
        coefficientEdits_[1][ph]->setText(formatRounded(c.CoefB[ph], 3));
    }
}
