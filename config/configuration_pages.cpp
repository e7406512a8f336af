/*
 * Builds the configuration tab widget: a device page, a control page with one inner tab per drive,
 * and a coefficients panel that is built but not added as a tab. Every editor and button is
 * created through makeEditor or makeButton, which register it by object name in controls_ (editors
 * also record their kind in kinds_). All later access, including setTexts, textsOf and the
 * controller's lookups, goes through that name map. Values move in and out as name-to-text maps
 * that codec functions convert to and from config structures. setTexts blocks each widget's
 * signals, so loading values never runs change handlers, and showControlConfig and
 * loadControlDefaults emit controlEditorsLoaded instead.
 */
#include "config/configuration_pages.h"

#include "config/config_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Object names of the drive tabs, indexed by the zero-based drive number that buildDrivePage
// receives.
const char *const kDrivePageNames[kConfigDriveCount] = {"TabSheet10", "TabSheet11", "TabSheet12"};

// The five buttons of a page, from the left: device read and write, defaults, database.
struct PageButtons {
    const char *read, *write, *defaults, *fromDatabase, *toDatabase;
};
const PageButtons kDeviceButtons = {"KTZRPNGetDeviceConfigureInfoFromDeviceButton",
    "KTZRPNSetDeviceConfigureInfoToDeviceButton", "KTZRPNSetInitDeviceValuesButton",
    "KTZRPNGetDeviceConfigureInfoFromDatabaseButton", "KTZRPNSetDeviceConfigureInfoToDatabaseButton"};
const PageButtons kControlButtons = {"KTZRPNGetControlConfigureInfoFromDeviceButton",
    "KTZRPNSetControlConfigureInfoToDeviceButton", "KTZRPNSetInitControlValuesButton",
    "KTZRPNGetControlConfigureInfoFromDatabaseButton", "KTZRPNSetControlConfigureInfoToDatabaseButton"};

}  // namespace

// The initial texts are applied only after all three builders have run, so every name in those
// maps already has its control registered.
ConfigurationPages::ConfigurationPages(QWidget *parent) : QTabWidget(parent)
{
    devicePage_ = buildDevicePage();
    controlPage_ = buildControlPage();
    coefficientsPanel_ = buildCoefficientsPanel();
    addTab(devicePage_, QStringLiteral("Конфигурация устройства"));
    addTab(controlPage_, QStringLiteral("Конфигурация функций контроля"));
    setTexts(initialDeviceTexts());
    setTexts(initialControlTexts());
}

QLabel *ConfigurationPages::makeLabel(const char *caption)
{
    auto *label = new QLabel(QString::fromUtf8(caption));
    label->setWordWrap(true);
    return label;
}

// Buttons are registered by name, but setTexts and textsOf pass over them because a button is
// neither a line edit, a check box nor a combo.
QPushButton *ConfigurationPages::makeButton(const QString &name, const QString &caption)
{
    auto *button = new QPushButton(caption);
    button->setObjectName(name);
    controls_.insert(name, button);
    return button;
}

// Both combo kinds start with no selection (index -1). The kind is stored so that setTexts can
// tell a number combo from a choice combo when a text matches no item.
QWidget *ConfigurationPages::makeEditor(const QString &name, EditorKind kind, ChoiceSet choices)
{
    QWidget *w = nullptr;
    switch (kind) {
    case EditorKind::Edit:
    case EditorKind::ReadOnlyEdit: {
        auto *edit = new QLineEdit;
        edit->setReadOnly(kind == EditorKind::ReadOnlyEdit);
        w = edit;
        break;
    }
    case EditorKind::CheckBox:
        w = new QCheckBox;
        break;
    case EditorKind::NumberCombo:
    case EditorKind::ChoiceCombo: {
        auto *combo = new QComboBox;
        for (const ChoiceItem &item : choiceItems(choices)) combo->addItem(item.text);
        combo->setCurrentIndex(-1);
        w = combo;
        break;
    }
    }
    w->setObjectName(name);
    controls_.insert(name, w);
    kinds_.insert(name, kind);
    return w;
}

static QWidget *buttonRow(const QList<QPushButton *> &buttons)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *b : buttons) layout->addWidget(b);
    layout->addStretch();
    return row;
}

QWidget *ConfigurationPages::buildDevicePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("KTZRPNDeviceConfigurationPage"));
    auto *grid = new QGridLayout;
    int line = 0;

    grid->setColumnStretch(2, 1);
    auto addLine = [&](QLabel *label, QWidget *editor) {
        // Check boxes and composite widgets that carry their own layout, such as the address byte
        // rows, keep their natural width; every other editor is capped at 240.
        if (!qobject_cast<QCheckBox *>(editor) && editor->layout() == nullptr) editor->setMaximumWidth(240);
        grid->addWidget(label, line, 0);
        grid->addWidget(editor, line, 1);
        ++line;
    };
    auto *typeEdit =
        makeEditor(QLatin1String(kDeviceTypeEditName), EditorKind::ReadOnlyEdit, ChoiceSet::None);
    addLine(makeLabel("Тип у-ва (9 - КТЗ-РПН)"), typeEdit);
    auto *versionEdit =
        makeEditor(QLatin1String(kProgramVersionEditName), EditorKind::ReadOnlyEdit, ChoiceSet::None);
    addLine(makeLabel("Версия протокола"), versionEdit);
    QLabel *firmwareLabel = makeLabel("Версия прошивки");
    // The label is registered like an editor so that showFirmwareNameText can hide it together
    // with the firmware-name editor.
    firmwareLabel->setObjectName(QLatin1String(kProgramVersionNameLabelName));
    controls_.insert(firmwareLabel->objectName(), firmwareLabel);
    addLine(firmwareLabel,
        makeEditor(QLatin1String(kProgramVersionNameEditName), EditorKind::ReadOnlyEdit, ChoiceSet::None));

    // Fields that share a caption (the bytes of an address) share one line, byte 0 on the
    // left; the table lists them as the device stores them, last byte first.
    const QVector<DeviceField> &rows = deviceConfigFields();
    // Only consecutive rows merge. For example, rows 5 to 8 sharing a caption give end = 9, and k
    // runs 8, 7, 6, 5, so row 8 sits leftmost; a caption that reappears later starts a new line.
    for (int i = 0; i < rows.size();) {
        int end = i + 1;
        while (end < rows.size() && qstrcmp(rows[end].caption, rows[i].caption) == 0) ++end;
        if (end - i == 1) {
            addLine(makeLabel(rows[i].caption),
                makeEditor(rows[i].controlName(), rows[i].editor, rows[i].choices));
        } else {
            auto *bytes = new QWidget;
            auto *layout = new QHBoxLayout(bytes);
            layout->setContentsMargins(0, 0, 0, 0);
            for (int k = end - 1; k >= i; --k) {
                QWidget *edit = makeEditor(rows[k].controlName(), rows[k].editor, rows[k].choices);
                edit->setMaximumWidth(60);
                layout->addWidget(edit);
            }
            layout->addStretch();
            addLine(makeLabel(rows[i].caption), bytes);
        }
        i = end;
    }

    auto *outer = new QVBoxLayout(page);
    outer->addLayout(grid);
    outer->addStretch();
    outer->addWidget(
        buttonRow({makeButton(QLatin1String(kDeviceButtons.read), QStringLiteral("Прочитать из устройства")),
            makeButton(QLatin1String(kDeviceButtons.write), QStringLiteral("Записать в устройство")),
            makeButton(QLatin1String(kDeviceButtons.defaults), QStringLiteral("Значения по умолчанию")),
            makeButton(QLatin1String(kDeviceButtons.fromDatabase), QStringLiteral("Прочитать из БД")),
            makeButton(QLatin1String(kDeviceButtons.toDatabase), QStringLiteral("Записать в БД"))}));
    return page;
}

QWidget *ConfigurationPages::buildDrivePage(int drive)
{
    auto *content = new QWidget;
    auto *columns = new QHBoxLayout(content);

    // One frame per group in the order the table first names it (rows without a group go
    // into an untitled frame); a column takes frames until it would hold too many rows.
    constexpr int kRowsPerColumn = 14;
    QList<const char *> groups;
    QList<int> sizes;
    for (const DriveField &f : driveConfigFields()) {
        // indexOf compares the group pointers themselves, as the check further down does, so two
        // fields fall in one frame only when they share the same string pointer. A null group is a
        // group of its own.
        const int at = int(groups.indexOf(f.group));
        if (at < 0) {
            groups << f.group;
            sizes << 1;
        } else {
            ++sizes[at];
        }
    }
    QVBoxLayout *column = nullptr;
    int rows = 0;
    for (int g = 0; g < groups.size(); ++g) {
        // For example, groups of 6, 5 and 4 rows: the first two fill 11 rows, and adding 4 would
        // give 15 > 14, so the third group opens a new column. The rows > 0 test puts a group
        // larger than 14 alone into a column instead of opening empty ones.
        if (!column || (rows > 0 && rows + sizes[g] > kRowsPerColumn)) {
            column = new QVBoxLayout;
            columns->addLayout(column);
            rows = 0;
        }
        const char *group = groups[g];
        auto *box = new QGroupBox(group ? QString::fromUtf8(group) : QString());
        auto *grid = new QGridLayout(box);
        int line = 0;
        for (const DriveField &f : driveConfigFields()) {
            if (f.group != group) continue;
            QLabel *label = makeLabel(f.caption);
            label->setMinimumWidth(160);
            grid->addWidget(label, line, 0);
            grid->addWidget(makeEditor(f.controlName(drive), f.editor, f.choices), line, 1);
            ++line;
        }
        column->addWidget(box);
        rows += sizes[g];
    }
    // A stretch at the bottom of each column keeps its frames packed at the top.
    for (int i = 0; i < columns->count(); ++i)
        if (auto *l = qobject_cast<QVBoxLayout *>(columns->itemAt(i)->layout())) l->addStretch();

    // The grid is wrapped in a frameless scroll area so that a tall drive table scrolls instead of
    // stretching the control page.
    auto *page = new QScrollArea;
    page->setObjectName(QLatin1String(kDrivePageNames[drive]));
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    page->setWidget(content);
    return page;
}

QWidget *ConfigurationPages::buildControlPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("KTZRPNControlConfigurationPage"));
    auto *grid = new QGridLayout;
    int line = 0;
    grid->setColumnStretch(2, 1);
    for (const ControlField &f : controlConfigFields()) {
        // Service fields are left out here; buildCoefficientsPanel builds their editors instead.
        if (f.servicePage) continue;
        QWidget *editor = makeEditor(f.controlName(), f.editor, f.choices);
        editor->setMaximumWidth(240);
        grid->addWidget(makeLabel(f.caption), line, 0);
        grid->addWidget(editor, line, 1);
        ++line;
    }

    drivePages_ = new QTabWidget;
    drivePages_->setObjectName(QStringLiteral("KTZRPNDrivesPageControl"));
    // Tab captions count drives from 1, while tab indices and control names count from 0.
    for (int d = 0; d < kConfigDriveCount; ++d)
        drivePages_->addTab(buildDrivePage(d), QStringLiteral("Привод %1 устройства РПН").arg(d + 1));

    auto *outer = new QVBoxLayout(page);
    outer->addLayout(grid);
    outer->addWidget(drivePages_, 1);
    outer->addWidget(
        buttonRow({makeButton(QLatin1String(kControlButtons.read), QStringLiteral("Прочитать из устройства")),
            makeButton(QLatin1String(kControlButtons.write), QStringLiteral("Записать в устройство")),
            makeButton(QLatin1String(kControlButtons.defaults), QStringLiteral("Значения по умолчанию")),
            makeButton(QLatin1String(kControlButtons.fromDatabase), QStringLiteral("Прочитать из БД")),
            makeButton(QLatin1String(kControlButtons.toDatabase), QStringLiteral("Записать в БД"))}));
    return page;
}

QWidget *ConfigurationPages::buildCoefficientsPanel()
{
    auto *panel = new QGroupBox;
    panel->setObjectName(QStringLiteral("KTZRPNCoeffsPanel"));
    auto *grid = new QGridLayout(panel);
    int line = 0;
    for (const ControlField &f : controlConfigFields()) {
        if (!f.servicePage) continue;
        grid->addWidget(makeLabel(f.caption), line, 0);
        grid->addWidget(makeEditor(f.controlName(), f.editor, f.choices), line, 1);
        ++line;
    }
    grid->addWidget(makeButton(QStringLiteral("KTZRPNGetCoeffsConfigureInfoFromDeviceButton"),
                        QStringLiteral("Прочитать из устройства коэффициенты")),
        line, 0, 1, 2);
    return panel;
}

// A null text is skipped, so a map can leave a field untouched, while an empty non-null text
// clears a line edit. A check box is checked only on an exact kYesText match. Names without a
// registered control are ignored.
void ConfigurationPages::setTexts(const EditorTexts &texts)
{
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
        if (it.value().isNull()) continue;
        QWidget *w = controls_.value(it.key());
        if (!w) continue;
        const QSignalBlocker block(w);
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            edit->setText(it.value());
        } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
            box->setChecked(it.value() == QString::fromUtf8(kYesText));
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            const int index = combo->findText(it.value(), Qt::MatchExactly);
            // A text that matches no item leaves a choice combo as it was but clears a number
            // combo (index -1).
            if (index >= 0 || kinds_.value(it.key()) == EditorKind::NumberCombo)
                combo->setCurrentIndex(index);
        }
    }
}

// A name with no registered editor gives a null pointer, so no cast matches and the name is left
// out of the map. A combo with no selection gives an empty text.
EditorTexts ConfigurationPages::textsOf(const QStringList &names) const
{
    EditorTexts texts;
    for (const QString &name : names) {
        QWidget *w = controls_.value(name);
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            texts.insert(name, edit->text());
        else if (auto *box = qobject_cast<QCheckBox *>(w))
            texts.insert(name, QString::fromUtf8(box->isChecked() ? kYesText : kNoText));
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            texts.insert(name, combo->currentText());
    }
    return texts;
}

EditorTexts ConfigurationPages::deviceTexts() const
{
    // Besides the device table's controls, the three read-only identity editors are read, so their
    // texts reach the codec and the database row.
    QStringList names = deviceControlNames();
    names << QLatin1String(kDeviceTypeEditName) << QLatin1String(kProgramVersionEditName)
          << QLatin1String(kProgramVersionNameEditName);
    return textsOf(names);
}

EditorTexts ConfigurationPages::controlTexts() const
{
    return textsOf(controlControlNames());
}

void ConfigurationPages::showFirmwareName(const QString &name)
{
    // An empty name hides the label and editor and puts "***" in the editor.
    showFirmwareNameText(!name.isEmpty(), name.isEmpty() ? QStringLiteral("***") : name);
}

void ConfigurationPages::showFirmwareNameText(bool visible, const QString &text)
{
    // The flag records the requested visibility, so isFirmwareNameShown does not depend on whether
    // the page itself is on screen.
    firmwareNameShown_ = visible;
    control(QLatin1String(kProgramVersionNameLabelName))->setVisible(visible);
    auto *edit = controlAs<QLineEdit>(QLatin1String(kProgramVersionNameEditName));
    edit->setVisible(visible);
    edit->setText(text);
}

bool ConfigurationPages::isFirmwareNameShown() const
{
    return firmwareNameShown_;
}

void ConfigurationPages::showDeviceConfig(const DeviceConfig &config)
{
    setTexts(deviceConfigTexts(config));
    showFirmwareName(config.DeviceProgramVersionName);
}

void ConfigurationPages::showControlConfig(const ControlConfig &config)
{
    setTexts(controlConfigTexts(config));
    // setTexts blocked the combo signals, so this signal is the only notice that the control
    // editors hold new values.
    emit controlEditorsLoaded();
}

void ConfigurationPages::showCoefficients(const ControlConfig &config)
{
    setTexts(coefficientTexts(config));
}

void ConfigurationPages::loadDeviceDefaults()
{
    setTexts(deviceConfigTexts(defaultDeviceConfig()));
    // The firmware-name editor is shown and emptied, while its label's visibility and
    // firmwareNameShown_ stay as they were.
    auto *edit = controlAs<QLineEdit>(QLatin1String(kProgramVersionNameEditName));
    edit->setVisible(true);
    edit->clear();
}

void ConfigurationPages::loadControlDefaults()
{
    setTexts(controlConfigTexts(defaultControlConfig()));
    emit controlEditorsLoaded();
}

ConfigEncodeResult ConfigurationPages::encodeDeviceConfig() const
{
    return encodeDeviceTexts(deviceTexts());
}

// Not const because the codec's normalised texts are written back into their line edits with
// signals blocked. Keys that are not line edits are skipped.
ConfigEncodeResult ConfigurationPages::encodeControlConfig()
{
    ConfigEncodeResult result = encodeControlTexts(controlTexts());
    for (auto it = result.normalised.constBegin(); it != result.normalised.constEnd(); ++it) {
        if (auto *edit = controlAs<QLineEdit>(it.key())) {
            const QSignalBlocker block(edit);
            edit->setText(it.value());
        }
    }
    return result;
}

void ConfigurationPages::showDrivePages(int n)
{
    // Tab 0 is never hidden. For example, n = 2 shows tabs 0 and 1 and hides tab 2, and any n of 1
    // or less hides every tab but the first.
    for (int d = 1; d < kConfigDriveCount; ++d) drivePages_->setTabVisible(d, d < n);
}
