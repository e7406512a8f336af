#pragma once
// The settings dialogs of the "Сервис" menu and the start window (COM port, Ethernet, program)
// and the buttons of the log page "Протокол". Each menu handler fills its dialog from the live
// settings, shows it, and on "Применить" copies the values back and applies them at once: to
// the serial port, the request engine, the exchange log and its page, Timer2 and the tree's
// root. The settings file is written at close by the main window.
#include <QObject>
#include <QString>

class QPlainTextEdit;
class QTabWidget;
class QTimer;
class QTreeWidget;
class SerialPortController;
class TForm2;
class TForm3;
class TForm11;
class Workbench;

class SettingsDialogsController : public QObject
{
    Q_OBJECT
public:
    SettingsDialogsController(
        Workbench &wb, SerialPortController &serialPort, TForm2 &form2, TForm3 &form3, TForm11 &form11);

    void ComParamsMenuClick();
    void EthernetParamsMenuClick();
    void ProgramParamsMenuClick();

    void ButtonLoadFromFileClick();
    void ButtonClearLogFileClick();
    void ButtonClearMemoFieldClick();

private:
    void fillComPortDialog();
    void applyComPortDialog();
    void fillEthernetDialog();
    void applyEthernetDialog();
    void fillProgramDialog();
    void applyProgramDialog();
    void applyLogChoice();
    // Opens the log file for appending; a missing file is reported with `missingText` and
    // created, a file that cannot be created is reported too.
    void openLogFile(const QString &path, const QString &missingText);
    // The live settings' share of the engine and the log.
    void pushSettings();

    Workbench &wb_;
    SerialPortController &serialPort_;
    TForm2 &form2_;
    TForm3 &form3_;
    TForm11 &form11_;
    QTabWidget *pageControl_;
    QPlainTextEdit *memo_;
    QTimer *timer2_;
    QTreeWidget *tree_;
};
