/*
 * Builds and fills the self-diagnosis dialog: a fixed grid of seven controller check boxes and,
 * per drive, a group of four sensor boxes. All of them are registered through addBox under the
 * names that selfDiagnosisBoxes gives its states. setWords must be called before the dialog is
 * shown. Showing runs FormShow, which resets every box, computes the states from the stored words
 * and configuration, and applies them.
 */
#include "livedata/samodiag_window.h"

#include "livedata/widget_style.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TForm12::TForm12(QWidget *parent) : SignalBoxWindow(parent)
{
    setObjectName(QStringLiteral("Form12"));
    setWindowTitle(QStringLiteral("Данные самодиагностики КТЗ-РПН"));
    setFixedSize(889, 281);
    // The long texts of the sensor groups must fit the window's fixed width.
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    setFont(small);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto *unit = new QGridLayout;
    unit->setVerticalSpacing(2);
    for (int i = 0; i < 7; ++i) {
        const SelfDiagnosisBox &b = kSelfDiagnosisUnitBoxes[i];
        // The long FRAM text takes a row of its own.
        const int row = i < 4 ? i % 2 : i == 4 ? 2 : 3;
        const int column = i < 4 ? i / 2 : i == 4 ? 0 : i - 5;
        unit->addWidget(addBox(QLatin1String(b.name), QString::fromUtf8(b.caption), this), row, column, 1,
            i == 4 ? 2 : 1);
    }
    layout->addLayout(unit);

    auto *drives = new QHBoxLayout;
    drives->setSpacing(4);
    for (int d = 0; d < kDriveCount; ++d) {
        auto *group =
            named(new QGroupBox(
                      QStringLiteral("Неисправности датчиков привода %1 устройства РПН").arg(d + 1), this),
                QStringLiteral("Drive%1SensorsGroupBox").arg(d));
        auto *v = new QVBoxLayout(group);
        v->setContentsMargins(4, 2, 4, 2);
        v->setSpacing(2);
        for (const SelfDiagnosisBox &b : kSelfDiagnosisDriveBoxes)
            v->addWidget(addBox(QString::fromLatin1(b.name).arg(d), QString::fromUtf8(b.caption), group));
        drives->addWidget(group);
    }
    layout->addLayout(drives);

    auto *ok = named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("ButtonOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addStretch(1);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

void TForm12::setWords(int32_t selfDiagnosis1, int32_t selfDiagnosis2, const ControlConfig &config)
{
    resetClose();
    selfDiagnosis1_ = selfDiagnosis1;
    selfDiagnosis2_ = selfDiagnosis2;
    config_ = config;
}

void TForm12::FormShow()
{
    ImitateConfigData();
    ClearData();
    ClearFlagsData();
    SetData();
    ShowData();
}

void TForm12::ClearData()
{
    // Backgrounds must go back to the button face here because SetCheckBoxWithFlagAndColor only
    // paints a box when its flag is set and never clears an earlier red.
    for (QCheckBox *b : std::as_const(boxes_)) {
        SetCheckBoxEnabled(b);
        setBackColour(b, LiveColour::buttonFace());
    }
}

void TForm12::ClearFlagsData()
{
    states_.clear();
}

void TForm12::SetData()
{
    states_ = selfDiagnosisBoxes(selfDiagnosis1_, selfDiagnosis2_, config_);
}

void TForm12::ShowData()
{
    for (const BoxState &s : std::as_const(states_)) {
        QCheckBox *box = boxes_.value(s.name);
        if (!box) continue;
        // A disabled state greys and unchecks the box. An enabled one is checked as its state says
        // and, when checked, gets a red background of its own, since these boxes have no row
        // label.
        if (!s.enabled)
            SetCheckBoxDisabled(box);
        else
            SetCheckBoxWithFlagAndColor(box, s.checked, LiveColour::red(), nullptr);
    }
}
