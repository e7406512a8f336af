#pragma once
// The two network scans of the device survey: Modbus addresses 1..247 on the serial line and
// the last address bytes 1..254 on Ethernet. Each address gets the identity request; the
// controllers found go into the device table. What the scans show on the way (progress
// window, identity fields) and what they do with a found controller besides recording it
// (configuration read, configuration database) is the observer's business, so the program
// and the command-line tool run the same scan.
#include "config/config_records.h"
#include "devices/device_identity.h"
#include "frame/main_form_state.h"

#include <QString>

class ParallelConnector;
class RequestEngine;

constexpr int kSerialScanLastAddress = 247;
constexpr int kEthernetScanLastByte = 254;
// Entry 0 is never used: the table holds at most 511 devices.
constexpr int kMaxSurveyDevices = kDeviceTableSize - 1;
// How long one Ethernet address may take to accept the connection.
constexpr int kEthernetConnectTimeoutMs = 1000;
// Connects pending at a time: a whole /24 fits, so its silent addresses cost one time-out.
constexpr int kEthernetConnectsInFlight = 256;

class SurveyObserver
{
public:
    virtual ~SurveyObserver() = default;
    // The progress window: mode line and the number of addresses.
    virtual void scanStarting(const QString &modeLine, int total)
    {
        Q_UNUSED(modeLine)
        Q_UNUSED(total)
    }
    // Address `number` (with its IP text on Ethernet) is being probed.
    virtual void addressStarted(int number, const QString &ip, int total)
    {
        Q_UNUSED(number)
        Q_UNUSED(ip)
        Q_UNUSED(total)
    }
    virtual void addressFinished(int number, int total)
    {
        Q_UNUSED(number)
        Q_UNUSED(total)
    }
    // A device answered the identity request (any type, any address).
    virtual void identityReceived(const DeviceIdentity &id, bool tcp)
    {
        Q_UNUSED(id)
        Q_UNUSED(tcp)
    }
    // The device configuration of the entry `SelectedDeviceIndex` points at; true when read
    // (the scanner's configuration copies then hold it in DeviceConfigFromDevice).
    virtual bool readDeviceConfiguration() { return false; }
    // The entry `SelectedDeviceIndex` points at was recorded (the configuration database check).
    virtual void deviceRecorded() { }
    // The device table is full: the survey says so once.
    virtual void tableFull() { }
    // The scan was interrupted during a wait (cancel or close): the progress window goes.
    virtual void interrupted() { }
    virtual void scanEnded() { }
};

class SurveyScanner
{
public:
    // `config`: the configuration copies the observer's configuration read fills.
    SurveyScanner(
        RequestEngine &engine, MainFormState &state, const ConfigState &config, SurveyObserver &observer);
    ~SurveyScanner();

    // The serial port must be open (engine.serialLink()).
    void serialScan();
    void ethernetScan();

    // Identity of the last device that answered.
    int32_t IdentitySerialNumber = 1234;
    int IdentityVersionCode = 0;
    QString IdentityVersionText;

    // Connects pending at a time during the Ethernet scan (1 walks the range as one connect
    // after the other).
    int connectsInFlight = kEthernetConnectsInFlight;

    // For the benchmark: the most connects that were pending at once in the last scan.
    int connectsInFlightSeen() const { return connectsInFlightSeen_; }

private:
    void status(const QString &text, bool red = false);
    void log(const QString &line);
    void prepareIdentityRequest();
    bool waitForReply(bool tcp);
    // Records a КТЗ-РПН controller; false when the table is full.
    DeviceIdentity acceptIdentity(int dataOffset, bool overTcp);
    bool recordDevice(const DeviceIdentity &id, int serialAddress, const QString &ip);

    RequestEngine &engine_;
    MainFormState &state_;
    const ConfigState &config_;
    SurveyObserver &observer_;
    bool tableFullSaid_ = false;
    int connectsInFlightSeen_ = 0;
};
