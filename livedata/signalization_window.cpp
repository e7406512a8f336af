/*
 * Builds the signalization dialog and draws the states that signalizationBoxes computes. The
 * dialog has an alarm group with four drive rows and a warning group with the phase boxes and
 * sixteen drive rows. Each row has caption labels, kept in rowLabels_ by object name, and one
 * unlabelled box per drive, named exactly as addRow names its states so that ShowData can match
 * states to widgets. As in the self-diagnosis window, setWords must run before showing, and each
 * showing clears, recomputes and redraws.
 */
#include "livedata/signalization_window.h"

#include "livedata/widget_style.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QColor colourOf(BoxColour c)
{
    // Every value other than Red, None included, maps to yellow. Unchecked states pass through
    // here too, but SetCheckBoxWithFlagAndColor ignores the colour for them.
    return c == BoxColour::Red ? LiveColour::red() : LiveColour::yellow();
}
}  // namespace

TForm13::TForm13(QWidget *parent) : SignalBoxWindow(parent)
{
    setObjectName(QStringLiteral("Form13"));
    setWindowTitle(QStringLiteral("Данные сигнализации для устройства КТЗ-РПН"));
    setFixedSize(617, 598);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(4);

    auto *alarms =
        named(new QGroupBox(QStringLiteral("Аварийная сигнализация"), this), QStringLiteral("AlarmGroupBox"));
    auto *alarmLayout = new QVBoxLayout(alarms);
    alarmLayout->setContentsMargins(6, 2, 6, 4);
    alarmLayout->addWidget(buildDriveRows(kAlarmRows, 4, QStringLiteral("Сигнализация приводов")));
    layout->addWidget(alarms);

    auto *warnings = named(new QGroupBox(QStringLiteral("Предупредительная сигнализация"), this),
        QStringLiteral("WarningGroupBox"));
    auto *warningLayout = new QVBoxLayout(warnings);
    warningLayout->setContentsMargins(6, 2, 6, 4);
    warningLayout->setSpacing(2);
    auto *phases = named(new QGroupBox(QStringLiteral("Превышение коммутационного ресурса"), warnings),
        QStringLiteral("CommResourceGroupBox"));
    auto *phaseLayout = new QHBoxLayout(phases);
    phaseLayout->setContentsMargins(6, 0, 6, 2);
    for (int p = 0; p < kPhaseCount; ++p)
        phaseLayout->addWidget(addBox(QStringLiteral("CommResourceSwitchingOn%1CheckBox").arg(p),
            QString::fromUtf8(PhaseBoxCaptions[p]), phases));
    phaseLayout->addStretch(1);
    phases->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    warningLayout->addWidget(phases);
    warningLayout->addWidget(buildDriveRows(kWarningRows, 16, QStringLiteral("Сигнализация приводов")));
    layout->addWidget(warnings);
    layout->addStretch(1);

    auto *ok = named(
        new QPushButton(QStringLiteral("OK"), this), QStringLiteral("VIVEDSignalizationParamsOKButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { VIVEDSignalizationParamsOKButtonClick(); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

QWidget *TForm13::buildDriveRows(const SignalRow *rows, int count, const QString &title)
{
    auto *box = new QGroupBox(title);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(6, 0, 6, 2);
    grid->setVerticalSpacing(0);
    grid->setHorizontalSpacing(6);
    // Row 0 holds the drive headings in columns 1..3, so condition rows start at grid row 1.
    for (int d = 0; d < kDriveCount; ++d)
        grid->addWidget(new QLabel(QStringLiteral("Привод %1").arg(d + 1), box), 0, 1 + d, Qt::AlignHCenter);
    for (int r = 0; r < count; ++r) {
        const SignalRow &row = rows[r];
        QWidget *caption;
        auto makeLabel = [this, box](const char *name, const QString &text) {
            auto *l = named(new QLabel(text, box), QString::fromLatin1(name));
            // Labels are keyed by their objectName, for example "Label36", which is the rowLabel
            // or rowLabel2 that a state carries.
            rowLabels_.insert(l->objectName(), l);
            return l;
        };
        if (row.label2) {
            // The oil-temperature alarm: the condition, and below it what it forbids.
            caption = new QWidget(box);
            auto *two = new QVBoxLayout(caption);
            two->setContentsMargins(0, 0, 0, 0);
            two->setSpacing(0);
            two->addWidget(makeLabel(row.label, QString::fromUtf8(row.caption)));
            two->addWidget(makeLabel(row.label2, QStringLiteral("(операции с РПН должны быть запрещены)")));
        } else {
            caption = makeLabel(row.label, QString::fromUtf8(row.caption));
        }
        grid->addWidget(caption, r + 1, 0);
        for (int d = 0; d < kDriveCount; ++d)
            grid->addWidget(
                addBox(QStringLiteral("%1%2CheckBox").arg(QLatin1String(row.name)).arg(d), QString(), box),
                r + 1, 1 + d, Qt::AlignHCenter);
    }
    grid->setColumnStretch(0, 1);
    for (int d = 0; d < kDriveCount; ++d) grid->setColumnMinimumWidth(1 + d, 64);
    return box;
}

void TForm13::setWords(const SignalizationData &words, const ControlConfig &config)
{
    resetClose();
    words_ = words;
    config_ = config;
}

void TForm13::FormShow()
{
    ImitateConfigData();
    ClearData();
    ClearFlagsData();
    SetData();
    ShowData();
}

void TForm13::ClearData()
{
    // Drive-row boxes are coloured through their row label, so only the phase boxes and the row
    // labels need their backgrounds reset; SetCheckBoxWithFlagAndColor never clears a colour
    // itself.
    for (QCheckBox *b : std::as_const(boxes_)) SetCheckBoxEnabled(b);
    for (int p = 0; p < kPhaseCount; ++p)
        setBackColour(boxes_.value(QStringLiteral("CommResourceSwitchingOn%1CheckBox").arg(p)),
            LiveColour::buttonFace());
    for (QLabel *l : std::as_const(rowLabels_)) setBackColour(l, LiveColour::buttonFace());
}

void TForm13::ClearFlagsData()
{
    states_.clear();
}

void TForm13::SetData()
{
    states_ = signalizationBoxes(words_, config_);
}

void TForm13::ShowData()
{
    for (const BoxState &s : std::as_const(states_)) {
        QCheckBox *box = boxes_.value(s.name);
        if (!box) continue;
        if (!s.enabled) {
            SetCheckBoxDisabled(box);
            continue;
        }
        // Phase states have an empty rowLabel, so the lookup yields null and the box itself is
        // painted. For a drive row, the shared caption label is coloured if any of the three
        // drives' boxes is checked.
        SetCheckBoxWithFlagAndColor(box, s.checked, colourOf(s.colour), rowLabels_.value(s.rowLabel));
        // Only the oil-temperature alarm has a second label, and it is painted together with the
        // first.
        if (s.checked && !s.rowLabel2.isEmpty())
            setBackColour(rowLabels_.value(s.rowLabel2), colourOf(s.colour));
    }
}
