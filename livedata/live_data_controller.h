#pragma once
// The live data of the selected controller: the page "Главное окно" with its three reads,
// the signalization read with the two indicator labels and the one-time alarm message, and
// the signalization (TForm13) and self-diagnosis (TForm12) windows opened from the page.
// The reads return whether they succeeded, for the device selection and the regular poll.
#include <QObject>

class MainWindowPage;
class TForm12;
class TForm13;
class Workbench;

class LiveDataController : public QObject
{
    Q_OBJECT
public:
    // The two windows are created by the main window in its order of windows.
    LiveDataController(Workbench &wb, TForm12 *form12, TForm13 *form13);
    ~LiveDataController() override;

    // Reads the three main-window blocks and shows them; false when the link was busy or a
    // request failed (the page keeps what it showed).
    bool KTZRPNGetMainWindowDataButtonClick();
    // Empties the page, darkens the circles, hides both labels, clears the three booleans.
    void KTZRPNClearMainWindowButtonClick();
    // Reads the signalization words, sets the two labels, and shows the alarm message once.
    bool KTZRPNGetSignalizationDataButtonClick();
    // The self-diagnosis window, with both busy flags held while it shows.
    void ShapeKTZRPNSelfDyagnosisMouseDown();
    // The signalization window; closed by the window manager it offers the signal reset.
    void KTZRPNSwitchingOnLabelClick();

    // One blink step of the three circles from the alarm, warning and self-diagnosis flags
    // (the work of the alarm-signalling timer's tick; the timer's owner decides when it runs).
    void blinkIndicators();

    // Shows the records of the last read (the read calls it).
    void showMainWindowData();
    // Writes zeros into the signalization registers 16..29 through the manual register
    // command; true when the device took them.
    bool resetDeviceSignals();
    // Arms the alarm message again (the user enabled it in the program settings).
    bool alarmMessageArmed();

    MainWindowPage *page() const { return page_; }
    TForm12 *selfDiagnosisWindow() const { return form12_; }
    TForm13 *signalizationWindow() const { return form13_; }

private:
    void showAlarmMessage();

    Workbench &wb_;
    TForm12 *form12_;
    TForm13 *form13_;
    MainWindowPage *page_;
    // The alarm message was shown this session; the settings file keeps the user's choice.
};
