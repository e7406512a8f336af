#pragma once
// The survey's configuration step done by the configuration subsystem's own handlers: the
// reads of the device and control pages and their stores in the database.
#include "devices/survey_configuration_step.h"

class ConfigurationController;

class ConfigurationSurveyStep : public SurveyConfigurationStep
{
public:
    explicit ConfigurationSurveyStep(ConfigurationController &configuration) : configuration_(configuration)
    { }
    bool readDeviceConfiguration() override;
    bool readAndStoreConfiguration() override;

private:
    ConfigurationController &configuration_;
};
