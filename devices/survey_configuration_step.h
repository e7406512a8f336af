#pragma once
// What the survey needs of the configuration subsystem for each controller it finds. Both
// operations work on the device entry `SelectedDeviceIndex` points at (its IP text chooses
// the link; on the serial line `CurrentDeviceAddress` is the address), with both busy flags
// free, and return whether they succeeded.
class SurveyConfigurationStep
{
public:
    virtual ~SurveyConfigurationStep() = default;
    // The read of the device configuration (device page, "Прочитать из устройства"). True when
    // both requests were answered: DeviceConfigFromDevice then holds the device's values.
    virtual bool readDeviceConfiguration() = 0;
    // Reads the device configuration and stores it in the database, then reads the control
    // configuration and stores it; each store only after its own read succeeded. The caller
    // has set SuppressSuccessMessages. True when both blocks were read and stored.
    virtual bool readAndStoreConfiguration() = 0;
};
