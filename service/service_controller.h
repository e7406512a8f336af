#pragma once
// The service functions of the main window: the "Сервис" → "Сервисные функции КТЗ-РПН" menu
// behind the access code (TForm9), the service window (TForm14) and the actions it chooses,
// the four clears of the per-device tables, the device clock on the configuration page and
// the "О программе" box (TForm10).
#include "database/device_tables_service.h"
#include "service/access_codes.h"

#include <QObject>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;
class TForm9;
class TForm10;
class TForm14;
class Workbench;
struct DeviceTimeData;

class ServiceController : public QObject, private DeviceTablesHost
{
    Q_OBJECT
public:
    ServiceController(
        Workbench &wb, TForm9 &form9, TForm10 &form10, TForm14 &form14, QObject *parent = nullptr);
    ~ServiceController() override;

    // The action chosen in the service window, 0 when none.
    int ServiceActionCode = 0;

    // ---- handlers under their names
    void KTZRPNServiceFunctionsMenuClick();
    void AboutInfoMenuClick();
    void KTZRPNGetNewTimeButtonClick();
    // Both clock buttons; `sender` tells them apart.
    void KTZRPNSinchronizedTimeWithPCButtonClick(QObject *sender);
    // The day, month and year boxes; any other sender does nothing.
    void DateValuesChanged(QObject *sender);
    void KTZRPNClearArchiveDatabaseButtonClick();
    void KTZRPNClearEventsDatabaseButtonClick();
    void KTZRPNClearSwitchArchiveDatabaseButtonClick();
    void KTZRPNClearOscillogramsDatabaseButtonClick();

    // Asks for the access code (TForm9) with both busy flags held; true when `use` accepts
    // it. A wrong code is told in a box. The code itself is never kept.
    bool checkAccessCode(AccessUse use);
    // Runs an action of the service window (codes as its buttons carry them).
    void runServiceAction(int code);
    // Writes service code 256..263 to register 1000 through the manual register command.
    void sendServiceCommand(int code);
    // Timer1's share: the computer's time and the automatic clock read.
    void clockTick();

    // ---- clock controls (objectNames as the members)
    QGroupBox *GroupBox82;
    QLineEdit *KTZRPNDeviceTimeEdit;
    QPushButton *KTZRPNGetNewTimeButton;
    QCheckBox *KTZRPNGetDeviceTimeAutomaticallyCheckBox;
    QLineEdit *KTZRPNPCTimeEdit;
    QComboBox *KTZRPNSetDayComboBox, *KTZRPNSetMonthComboBox, *KTZRPNSetYearComboBox;
    QComboBox *KTZRPNSetHourComboBox, *KTZRPNSetMinuteComboBox;
    QPushButton *KTZRPNSinchronizedTimeWithPCButton, *KTZRPNSetNewTimeButton;

signals:
    // A per-device table is about to be dropped: views that show it let go of it.
    void databaseTableClearing(Journal table);
    // The table was dropped and created again (cleared) or left as it was (failed):
    // views read it again and show their counts.
    void databaseTableCleared(Journal table, bool cleared);

private:
    void buildClockGroup();
    void setDateBoxesToToday();
    bool clockGroupShown() const;
    void showDeviceClock(const DeviceTimeData &t);
    bool clearDatabaseTable(Journal table);
    void clearAllDatabases();
    void fillManualCommand(const QString &unit, const QString &function, const QString &start,
        const QString &count, const QString &values);
    bool clickFrameButton(const char *objectName);

    // DeviceTablesHost
    bool quietMode() const override;
    void showWaitBox(const QString &text) override;
    void closeWaitBox() override;
    void beforeClear(Journal table) override;
    void afterClear(Journal table, bool cleared) override;

    Workbench &wb_;
    TForm9 &form9_;
    TForm10 &form10_;
    TForm14 &form14_;
    QTimer *timer1_ = nullptr;
    QWidget *waitBox_ = nullptr;
};
