#pragma once
// The two configuration pages of the main window, "Конфигурация устройства" and
// "Конфигурация функций контроля", built from the configuration field tables. Every editor
// carries its objectName; the six phase coefficients sit on a separate panel that the main
// window places on its service page.
#include "config/config_codec.h"
#include "config/config_records.h"

#include <QHash>
#include <QTabWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class ConfigurationPages : public QTabWidget
{
    Q_OBJECT
public:
    explicit ConfigurationPages(QWidget *parent = nullptr);

    QWidget *devicePage() const { return devicePage_; }
    QWidget *controlPage() const { return controlPage_; }
    // The pages "Привод 1/2/3 устройства РПН" (TabSheet10, TabSheet11, TabSheet12).
    QTabWidget *drivePages() const { return drivePages_; }
    // The six phase coefficient editors and "Прочитать из устройства коэффициенты".
    QWidget *coefficientsPanel() const { return coefficientsPanel_; }

    // Any editor, label or button of the pages or the coefficient panel by objectName,
    // wherever the panel has been put; nullptr when there is none.
    QWidget *control(const QString &name) const { return controls_.value(name); }
    template<class T>
    T *controlAs(const QString &name) const
    {
        return qobject_cast<T *>(control(name));
    }

    // A configuration read from the device into the editors (display rules; a choice code
    // without an item leaves its combo box as it was). The device page also shows or hides
    // the firmware name.
    void showDeviceConfig(const DeviceConfig &config);
    void showControlConfig(const ControlConfig &config);  // coefficients included
    void showCoefficients(const ControlConfig &config);   // the six phase coefficients
    void showFirmwareName(const QString &name);
    // Label2 and the firmware name edit shown or hidden, the edit holding `text`.
    void showFirmwareNameText(bool visible, const QString &text);
    bool isFirmwareNameShown() const;

    // "Значения по умолчанию" of each page.
    void loadDeviceDefaults();
    void loadControlDefaults();

    // The editors' texts (check boxes "да"/"нет", combo boxes their text).
    EditorTexts deviceTexts() const;
    EditorTexts controlTexts() const;
    // Puts texts into the editors: edits take the text, check boxes are checked by "да",
    // combo boxes select the item of that text (number combo boxes select none when there
    // is no such item, the others keep theirs); a null text leaves the editor alone.
    // No change signal is emitted.
    void setTexts(const EditorTexts &texts);

    // The bytes of a write from the editor texts.
    ConfigEncodeResult encodeDeviceConfig() const;
    // Writes the normalised coefficient texts back into their editors.
    ConfigEncodeResult encodeControlConfig();

    // Shows the drive pages of drives 1..n.
    void showDrivePages(int n);

signals:
    // The control page was filled as a whole (read, defaults): the editor's enable rules
    // are to be applied again.
    void controlEditorsLoaded();

private:
    QWidget *buildDevicePage();
    QWidget *buildControlPage();
    QWidget *buildDrivePage(int drive);
    QWidget *buildCoefficientsPanel();
    QWidget *makeEditor(const QString &name, EditorKind kind, ChoiceSet choices);
    QPushButton *makeButton(const QString &name, const QString &caption);
    QLabel *makeLabel(const char *caption);
    EditorTexts textsOf(const QStringList &names) const;

    QWidget *devicePage_ = nullptr;
    QWidget *controlPage_ = nullptr;
    QTabWidget *drivePages_ = nullptr;
    QWidget *coefficientsPanel_ = nullptr;
    QHash<QString, QWidget *> controls_;
    QHash<QString, EditorKind> kinds_;
    bool firmwareNameShown_ = true;
};
