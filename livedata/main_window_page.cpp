/*
 * Builds every widget of the main page when constructed: a fixed-size upper panel with absolutely
 * placed labels and edits, the group box of circles, two clickable labels placed over the panel,
 * and one tab per drive. Each edit, and each label given a name, is registered by object name in
 * `edits_` or `labels_`. `show` uses these hashes to route each ShownField's text and label
 * colour, so a name missing there is silently skipped. `showIndicators` and `hideIndicators` keep
 * `shown_` in step with the labels, and the constructor ends with `clear` so the page starts
 * empty.
 */
#include "livedata/main_window_page.h"

#include "livedata/indicator_widgets.h"
#include "livedata/widget_style.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The panel is fixed at 940 by 200; all panel coordinates below assume that size.
constexpr int kPanelWidth = 940;
constexpr int kPanelHeight = 200;
// Wide enough for the title column of the tap grid.
constexpr int kGridFirstColumnWidth = 120;

// Captions are 1-based while drive indexes are 0-based: d 0 gives "Привод 1 устройства РПН".
QString driveCaption(int d)
{
    return QStringLiteral("Привод %1 устройства РПН").arg(d + 1);
}

// Example: d 1, k 14 gives Label2014, the same numbers that `driveLabels` builds in the view.
QString labelName(int d, int k)
{
    return QStringLiteral("Label%1").arg(1000 * (d + 1) + k);
}

// The drive index is kept 0-based: "OilTemperature" with d 2 gives KTZRPNOilTemperature2Edit.
QString driveEdit(const char *name, int d)
{
    return QStringLiteral("KTZRPN%1%2Edit").arg(QLatin1String(name)).arg(d);
}

// A `points` of zero or less keeps the widget's own point size.
QFont boldFont(const QWidget *w, int points)
{
    QFont f = w->font();
    f.setBold(true);
    if (points > 0) f.setPointSize(points);
    return f;
}
}  // namespace

// The QObject parent is the page widget, which owns this object.
MainWindowPage::MainWindowPage(QWidget *page) : QObject(page)
{
    setObjectName(QStringLiteral("MainWindowPage"));
    // The layout is installed on the page widget, so the page must not already have a layout.
    auto *layout = new QVBoxLayout(page);
    buildPanel(page);
    layout->addWidget(Panel);
    PageControl20 = named(new QTabWidget(page), QStringLiteral("PageControl20"));
    for (int d = 0; d < kDriveCount; ++d) {
        TabSheets[d] = buildDrive(d);
        PageControl20->addTab(TabSheets[d], driveCaption(d));
    }
    layout->addWidget(PageControl20, 1);
    // Must run after all widgets exist, because it touches the grids, circles and labels.
    clear();
}

// Read-only edits take focus only on click, and the base colour is the button face. A second edit
// with the same name replaces the first in `edits_`.
QLineEdit *MainWindowPage::addEdit(QWidget *parent, const QString &name)
{
    auto *e = named(new QLineEdit(parent), name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::ClickFocus);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, LiveColour::buttonFace());
    e->setPalette(p);
    edits_.insert(name, e);
    return e;
}

// A label with an empty name is not registered, so `show` can never colour it.
QLabel *MainWindowPage::addLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    if (!name.isEmpty()) {
        l->setObjectName(name);
        labels_.insert(name, l);
    }
    return l;
}

// Every panel child is placed by `setGeometry`; `place` defaults the height to 22.
void MainWindowPage::buildPanel(QWidget *page)
{
    Panel = named(new QWidget(page), QStringLiteral("KTZRPNUpperPanel"));
    Panel->setFixedSize(kPanelWidth, kPanelHeight);
    auto place = [](QWidget *w, int x, int y, int width, int height = 22) {
        w->setGeometry(x, y, width, height);
    };

    // Left column: clock and the two temperatures of the controller.
    place(addLabel(Panel, QString(), QStringLiteral("Текущие дата/время")), 8, 6, 270, 18);
    place(addEdit(Panel, QStringLiteral("KTZRPNDateTimeEdit")), 8, 24, 170);
    place(addLabel(Panel, QStringLiteral("Label24"), QStringLiteral("Температура в шкафу блока КТЗ-РПН, °С")),
        8, 60, 275, 18);
    place(addEdit(Panel, QStringLiteral("KTZRPNShkafTemperatureEdit")), 8, 78, 80);
    place(addLabel(Panel, QStringLiteral("Label11"), QStringLiteral("Температура окружающей среды, °С")), 8,
        114, 275, 18);
    place(addEdit(Panel, QStringLiteral("KTZRPNAirTemperatureEdit")), 8, 132, 80);

    // Winding currents of the three phases.
    const char *phases[3] = {"A", "B", "C"};
    const QString phaseText[3] = {
        QStringLiteral("фазы А, А"), QStringLiteral("фазы В, А"), QStringLiteral("фазы С, А")};
    for (int p = 0; p < 3; ++p) {
        // Column x positions are 290, 412 and 534. Label numbers 18/19, 20/21 and 22/23 follow per
        // phase, and the view colours the B pair (20, 21) and the C pair (22, 23).
        const int x = 290 + 122 * p;
        place(addLabel(Panel, QStringLiteral("Label%1").arg(18 + 2 * p), QStringLiteral("Ток через обмотку")),
            x, 6, 125, 18);
        place(addLabel(Panel, QStringLiteral("Label%1").arg(19 + 2 * p), phaseText[p]), x, 22, 125, 18);
        place(addEdit(Panel, QStringLiteral("KTZRPNPhase%1ObmCurrentEdit").arg(QLatin1String(phases[p]))), x,
            42, 100);
    }

    // Commutation wear of the three phases.
    const int wearLabels[3] = {33, 43, 44};
    const QString wearText[3] = {QStringLiteral("Коммутационный износ ф. А, %"),
        QStringLiteral("Коммутационный износ ф. В, %"), QStringLiteral("Коммутационный износ ф. С, %")};
    for (int p = 0; p < 3; ++p) {
        // Rows are at y 6, 36 and 66, with each label 2 pixels lower so it lines up with its edit.
        const int y = 6 + 30 * p;
        place(
            addLabel(Panel, QStringLiteral("Label%1").arg(wearLabels[p]), wearText[p]), 658, y + 2, 215, 18);
        place(addEdit(Panel, QStringLiteral("KTZRPNCommResourcePhase%1Edit").arg(QLatin1String(phases[p]))),
            875, y, 60);
    }

    // The group box is built without a parent and only then moved into the panel, below the wear
    // rows.
    QWidget *circles = buildCircles();
    circles->setParent(Panel);
    place(circles, 658, 98, 277, 98);

    // The two labels over the panel; a signalization read shows them.
    auto makeIndicator = [this](const char *name, const QString &text) {
        // Both labels start at `kAlarmLabelLeft` and are registered in `labels_`.
        auto *l = named(new ClickableLabel(text, Panel), QString::fromLatin1(name));
        l->setFont(boldFont(l, 18));
        l->setAlignment(Qt::AlignCenter);
        l->setGeometry(kAlarmLabelLeft, kIndicatorTop, 140, 40);
        labels_.insert(l->objectName(), l);
        return l;
    };
    KTZRPNSwitchingOnLabel = makeIndicator("KTZRPNSwitchingOnLabel", QStringLiteral("Внимание"));
    // Only the warning label is moved away; the alarm label keeps the default position that
    // `hideIndicators` restores.
    KTZRPNSwitchingOnLabel->move(kWarningLabelLeft, kIndicatorTop);
    KTZRPNProtectionLabel = makeIndicator("KTZRPNProtectionLabel", QStringLiteral("Авария"));
}

// Row 0 holds the circles and row 1 their captions, in the columns failure, warning,
// self-diagnosis. The starting colours are the dark ones that `clear` also sets.
QWidget *MainWindowPage::buildCircles()
{
    auto *box = named(new QGroupBox, QStringLiteral("KTZRPNIndicatorsGroupBox"));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(2);
    auto add = [&](int column, const char *name, const QColor &c, const QString &caption) {
        auto *circle = named(new IndicatorCircle(c), QString::fromLatin1(name));
        grid->addWidget(circle, 0, column, Qt::AlignHCenter);
        grid->addWidget(new QLabel(caption), 1, column, Qt::AlignHCenter);
        return circle;
    };
    ShapeKTZRPNFailure = add(0, "ShapeKTZRPNFailure", LiveColour::darkRed(), QStringLiteral("Авария"));
    ShapeKTZRPNWarning = add(1, "ShapeKTZRPNWarning", LiveColour::darkYellow(), QStringLiteral("Внимание"));
    ShapeKTZRPNSelfDyagnosis =
        add(2, "ShapeKTZRPNSelfDyagnosis", LiveColour::darkRed(), QStringLiteral("Самодиагностика"));
    return box;
}

QWidget *MainWindowPage::buildDrive(int d)
{
    // Tab object names start at 4: d 0 gives TabSheet4.
    auto *tab = named(new QWidget, QStringLiteral("TabSheet%1").arg(4 + d));
    auto *outer = new QVBoxLayout(tab);
    auto *top = new QHBoxLayout;
    outer->addLayout(top);

    // Measurements and counters.
    auto *values = new QGridLayout;
    int row = 0;
    // Rows are numbered in call order. "MechResource" and "SwFullNumber" get unnamed labels,
    // matching the view, which gives them no labels to colour.
    auto valueRow = [&](const QString &labelObject, const QString &text, const char *edit) {
        values->addWidget(addLabel(tab, labelObject, text), row, 0);
        QLineEdit *e = addEdit(tab, driveEdit(edit, d));
        e->setFixedWidth(90);
        values->addWidget(e, row++, 1);
    };
    valueRow(labelName(d, 1), QStringLiteral("Температура масла в баке, °С"), "OilTemperature");
    valueRow(labelName(d, 2), QStringLiteral("Температура в шкафу привода, °С"), "DriveTemperature");
    valueRow(labelName(d, 14), QStringLiteral("Текущий номер отпайки"), "RpnNumber");
    valueRow(QString(), QStringLiteral("Механический износ, %"), "MechResource");
    valueRow(QString(), QStringLiteral("Общее число переключений"), "SwFullNumber");
    auto *left = new QVBoxLayout;
    left->addLayout(values);
    top->addLayout(left);

    // Discrete signals: one or two caption lines and the 0/1 edit.
    auto *signalBox = named(new QGroupBox(QStringLiteral("Дискретные сигналы"), tab),
        QStringLiteral("KTZRPNDiscreteSignals%1GroupBox").arg(d));
    auto *signalGrid = new QGridLayout(signalBox);
    signalGrid->setVerticalSpacing(2);
    struct Signal {
        const char *edit;
        int label1;
        int label2;
        const char *text1;
        const char *text2;
    };
    // A `label1` of -1 leaves the first caption line unnamed. A `label2` is used only when `text2`
    // is set.
    const Signal signalRows[] = {
        {"AutModeDS", 5, 0, "Режим управления автоматический", nullptr},
        {"HandLocalModeDS", 6, 0, "Режим управления ручной местный", nullptr},
        {"HandDistModeDS", 7, 0, "Режим управления ручной дистанционный", nullptr},
        {"AddCommandDS", 8, 0, "Команда \"Прибавить\"", nullptr},
        {"SubCommandDS", 9, 0, "Команда \"Убавить\"", nullptr},
        {"SwitchingGoesDS", -1, 0, "Идет переключение", nullptr},
        {"HandInsertedDS", 10, 0, "Вставлена рукоятка ручного переключения", nullptr},
        {"DoorOpenedDS", 11, 0, "Дверь шкафа открыта", nullptr},
        {"BlockAddDS", 20, 21, "Сигнал крайнего верхнего положения", "привода (Блокировка \"Прибавить\")"},
        {"BlockSubDS", 22, 23, "Сигнал крайнего нижнего положения", "привода (Блокировка \"Убавить\")"},
        {"ProtectDriveDS", 30, 31, "Защитный выключатель двигателя", "привода включен"},
        {"HeatSupplyDS", 32, 0, "Питание цепей обогрева шкафа включено", nullptr},
    };
    // The twelve signals fill two column pairs of six rows. Example: i 8 (BlockAddDS) goes to row
    // 2 with its caption in column 2 and its edit in column 3.
    const int half = 6;
    for (int i = 0; i < int(std::size(signalRows)); ++i) {
        const Signal &s = signalRows[i];
        QString text = QString::fromUtf8(s.text1);
        auto *caption = new QWidget(signalBox);
        auto *captionLayout = new QVBoxLayout(caption);
        captionLayout->setContentsMargins(0, 0, 0, 0);
        captionLayout->setSpacing(0);
        captionLayout->addWidget(addLabel(caption, s.label1 > 0 ? labelName(d, s.label1) : QString(), text));
        if (s.text2)
            captionLayout->addWidget(addLabel(caption, labelName(d, s.label2), QString::fromUtf8(s.text2)));
        QLineEdit *e = addEdit(signalBox, driveEdit(s.edit, d));
        e->setFixedWidth(32);
        const int column = i < half ? 0 : 2;
        signalGrid->addWidget(caption, i % half, column);
        // Top alignment keeps the edit level with the first line of a two-line caption.
        signalGrid->addWidget(e, i % half, column + 1, Qt::AlignTop);
    }
    signalGrid->setColumnMinimumWidth(1, 40);
    top->addWidget(signalBox, 1);

    // The last switching.
    auto *last = named(new QGroupBox(QStringLiteral("Данные последнего переключения"), tab),
        QStringLiteral("KTZRPNLastSwitching%1GroupBox").arg(d));
    auto *lastGrid = new QGridLayout(last);
    int lastRow = 0;
    // These edits are 70 wide, narrower than the 90 of the measurement rows.
    auto lastValue = [&](const QString &labelObject, const QString &text, const char *edit) {
        lastGrid->addWidget(addLabel(last, labelObject, text), lastRow, 0);
        QLineEdit *e = addEdit(last, driveEdit(edit, d));
        e->setFixedWidth(70);
        lastGrid->addWidget(e, lastRow++, 1);
    };
    lastValue(labelName(d, 3), QStringLiteral("Ток двигателя, А (макс. RMS)"), "DriveCurrent");
    lastValue(labelName(d, 4), QStringLiteral("Момент на валу, Н/м"), "ValMoment");
    lastValue(QString(), QStringLiteral("Длительность, сек"), "SwitchTime");
    // The group sits under the measurements in the left column; the stretch pushes both groups to
    // the top.
    left->addWidget(last);
    left->addStretch(1);

    // Switchings by tap.
    outer->addWidget(new QLabel(QStringLiteral("Число переключений по отпайкам 1 - N"), tab));
    auto *grid = named(new QTableWidget(tab), QStringLiteral("OtpNumbers%1StringGrid").arg(d));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->horizontalHeader()->setDefaultSectionSize(48);
    grid->verticalHeader()->setDefaultSectionSize(22);
    // Room for exactly two 22-pixel rows, the frame, and the scroll bar, which is always shown by
    // the next line.
    grid->setFixedHeight(2 * 22 + 2 * grid->frameWidth() + grid->horizontalScrollBar()->sizeHint().height());
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    OtpNumbersStringGrid[d] = grid;
    outer->addWidget(grid);
    outer->addStretch(1);
    return tab;
}

// `clear` drops the items, and the sizes are then set again from the view. Example: three counts
// with `columns` 4 give tap numbers 1 to 3 in row 0 of columns 1 to 3 and the counts in row 1.
// With no counts and `columns` 2, column 1 stays empty.
void MainWindowPage::setGrid(int d, const TapGrid &g)
{
    QTableWidget *grid = OtpNumbersStringGrid[d];
    grid->clear();
    grid->setColumnCount(g.columns);
    grid->setRowCount(2);
    grid->setColumnWidth(0, kGridFirstColumnWidth);
    // The first row and column are the fixed titles.
    auto cell = [grid](int column, int row, const QString &text) {
        auto *item = new QTableWidgetItem(text);
        // The title row and the title column get the button-face background.
        if (column == 0 || row == 0) item->setBackground(LiveColour::buttonFace());
        grid->setItem(row, column, item);
    };
    cell(0, 0, QStringLiteral("Номер отпайки"));
    cell(0, 1, QStringLiteral("Число переключений"));
    for (int i = 1; i <= g.counts.size(); ++i) {
        cell(i, 0, QString::number(i));
        cell(i, 1, QString::number(g.counts[i - 1]));
    }
}

// Tab 0 is always shown. Unknown edit or label names return null from the hashes and are skipped,
// and a label turns grey when its field is not present.
void MainWindowPage::show(const MainWindowView &view)
{
    PageControl20->setTabVisible(0, true);
    PageControl20->setTabVisible(1, view.drive2TabVisible);
    PageControl20->setTabVisible(2, view.drive3TabVisible);
    for (const ShownField &f : view.fields) {
        if (QLineEdit *e = edits_.value(f.edit)) e->setText(f.text);
        for (const QString &l : f.labels)
            if (QLabel *label = labels_.value(l))
                setTextColour(label, f.present ? LiveColour::windowText() : LiveColour::grey());
    }
    // Only the filled drives get new grids; the other grids keep what they showed.
    for (int d = 0; d < view.filledDrives; ++d) setGrid(d, view.grids[d]);
}

// Each grid is reduced to one empty cell, and the circles return to their dark colours.
void MainWindowPage::clear()
{
    for (const QString &name : clearedMainWindowEdits())
        if (QLineEdit *e = edits_.value(name)) e->clear();
    for (QTableWidget *grid : OtpNumbersStringGrid) {
        grid->clear();
        grid->setColumnCount(1);
        grid->setRowCount(1);
        grid->setItem(0, 0, new QTableWidgetItem(QString()));
    }
    ShapeKTZRPNSelfDyagnosis->setBrushColour(LiveColour::darkRed());
    ShapeKTZRPNWarning->setBrushColour(LiveColour::darkYellow());
    ShapeKTZRPNFailure->setBrushColour(LiveColour::darkRed());
    hideIndicators();
}

// Resets `shown_`, then hides and disables both labels and restores their dark backgrounds. The
// alarm label also goes back to its default left position.
void MainWindowPage::hideIndicators()
{
    shown_ = IndicatorLabels();
    KTZRPNSwitchingOnLabel->setEnabled(false);
    KTZRPNSwitchingOnLabel->hide();
    setBackColour(KTZRPNSwitchingOnLabel, LiveColour::darkYellow());
    KTZRPNProtectionLabel->move(kAlarmLabelLeft, kIndicatorTop);
    KTZRPNProtectionLabel->setEnabled(false);
    KTZRPNProtectionLabel->hide();
    setBackColour(KTZRPNProtectionLabel, LiveColour::darkRed());
}

// Starting from the hidden state means any label not requested in `l` stays hidden. The warning
// background turns yellow when the warning is raised, even if the label is not shown.
void MainWindowPage::showIndicators(const IndicatorLabels &l)
{
    hideIndicators();
    shown_ = l;
    if (l.warningRaised) setBackColour(KTZRPNSwitchingOnLabel, LiveColour::yellow());
    if (l.warningShown) {
        KTZRPNSwitchingOnLabel->setEnabled(true);
        KTZRPNSwitchingOnLabel->show();
    }
    if (l.alarmShown) {
        KTZRPNProtectionLabel->setEnabled(true);
        setBackColour(KTZRPNProtectionLabel, LiveColour::red());
        KTZRPNProtectionLabel->move(l.alarmLeft, kIndicatorTop);
        KTZRPNProtectionLabel->show();
        // Raised above its siblings, since the alarm label can be placed over the warning label.
        KTZRPNProtectionLabel->raise();
    }
}
