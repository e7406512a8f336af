// The controller's settings pages of the programmer window: built from the description
// the device sends, edited by the user, written back as a settings write.
#include "programmer/main_window.h"

#include "common/dialogs.h"
#include "programmer/settings_description.h"
#include "programmer/transfer_job.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

namespace {
// An edit that shows the number and can only be changed with its up-down arrows.
class SettingsNumberBox : public QSpinBox
{
public:
    explicit SettingsNumberBox(QWidget *parent) : QSpinBox(parent) { lineEdit()->setReadOnly(true); }
};
}  // namespace

void BurnixMainWindow::RemoveSettingsPages()
{
    // Each entry's widget is deleted and the store emptied; a store entry already null deletes
    // nothing.
    auto destroy = [](auto &store) {
        for (auto &w : store) delete w.data();
        store.clear();
    };
    destroy(labels_);
    destroy(numbers_);
    destroy(checkBoxes_);
    destroy(lists_);
    // Emptied together with the widget lists, so index i keeps pairing a widget with its offset.
    numberOffsets_.clear();
    checkBoxOffsets_.clear();
    listOffsets_.clear();
    while (PageControl1->count() > 0) PageControl1->removeTab(0);
    destroy(pages_);
}

void BurnixMainWindow::BuildSettingsPages()
{
    const SettingsLayout layout = parseSettingsDescription(SettingsBuffer);
    QWidget *page = pages_.isEmpty() ? nullptr : pages_.last().data();
    for (const SettingsItem &item : layout.items) {
        if (item.kind == SettingsItem::Page) {
            page = new QWidget;
            page->setObjectName(QStringLiteral("SettingsPage%1").arg(pages_.size()));
            PageControl1->addTab(page, item.text);
            // Each new tab is made current, so the last page built ends up shown.
            PageControl1->setCurrentWidget(page);
            pages_ << page;
            continue;
        }
        if (!page) continue;
        switch (item.kind) {
        case SettingsItem::Label: {
            auto *label = new QLabel(item.text, page);
            label->setObjectName(QStringLiteral("SettingsLabel%1").arg(labels_.size()));
            label->move(item.left, item.top);
            label->adjustSize();
            label->show();
            labels_ << label;
            break;
        }
        case SettingsItem::Number: {
            auto *number = new SettingsNumberBox(page);
            number->setObjectName(QStringLiteral("SettingsNumber%1").arg(numbers_.size()));
            // qMax keeps the range valid when the maximum is below the minimum: 5 and 3 give 5..5,
            // and setValue then clamps to 5.
            number->setRange(item.minimum, qMax(item.minimum, item.maximum));
            number->setValue(item.value);
            number->setGeometry(item.left, item.top, 30 + 17, 21);
            number->show();
            numbers_ << number;
            // Appended in step with numbers_, so WriteSettingsToDevice finds each box's field by
            // the same index.
            numberOffsets_ << item.offset;
            break;
        }
        case SettingsItem::CheckBox: {
            auto *check = new QCheckBox(page);
            check->setObjectName(QStringLiteral("SettingsCheckBox%1").arg(checkBoxes_.size()));
            check->setChecked(item.checked);
            check->setGeometry(item.left, item.top, 17, 17);
            check->show();
            checkBoxes_ << check;
            checkBoxOffsets_ << item.offset;
            break;
        }
        case SettingsItem::List: {
            auto *list = new QComboBox(page);
            list->setObjectName(QStringLiteral("SettingsList%1").arg(lists_.size()));
            list->setEditable(false);
            // Each code is stored as the item's data, which WriteSettingsToDevice writes back.
            for (qint32 code : item.codes) list->addItem(QString::number(code), code);
            // selectedIndex -1 leaves the box with no current item.
            list->setCurrentIndex(item.selectedIndex);
            list->move(item.left, item.top);
            list->show();
            lists_ << list;
            listOffsets_ << item.offset;
            break;
        }
        case SettingsItem::Page:
            break;
        }
    }
}

void BurnixMainWindow::Button4Click()
{
    // Checked before the pages are removed, so a running transfer keeps the pages shown.
    if (transferRunning()) {
        showBusy();
        return;
    }
    RemoveSettingsPages();
    StartSettingsRead();
}

void BurnixMainWindow::StartSettingsRead()
{
    // Checked again for callers that reach this without Button4Click.
    if (transferRunning()) {
        showBusy();
        return;
    }
    SettingsReadMode = true;
    Button2Click();
}

void BurnixMainWindow::Button1Click()
{
    WriteSettingsToDevice();
}

void BurnixMainWindow::WriteSettingsToDevice()
{
    // Nothing changes while a transfer runs: not the description, the image or the modes.
    if (transferRunning()) {
        showBusy();
        return;
    }
    // Only widgets still present write back, each at the offset recorded beside it.
    for (int i = 0; i < numbers_.size(); ++i)
        if (numbers_[i]) putSettingsNumber(SettingsBuffer, numberOffsets_[i], numbers_[i]->value());
    for (int i = 0; i < checkBoxes_.size(); ++i)
        if (checkBoxes_[i])
            putSettingsCheckBox(SettingsBuffer, checkBoxOffsets_[i], checkBoxes_[i]->isChecked());
    // The chosen list item is saved too, so that a changed list reaches the device.
    for (int i = 0; i < lists_.size(); ++i)
        if (lists_[i] && lists_[i]->currentIndex() >= 0)
            putSettingsListCode(SettingsBuffer, listOffsets_[i], lists_[i]->currentData().toInt());

    // The whole edited buffer, with SettingsValue and the configured packet length, builds the
    // image to send.
    FirmwareImage = settingsWriteImage(SettingsBuffer, SettingsValue, Settings.PaketDataLength);
    SettingsWriteMode = true;
    Button2Click();
}
