#include "devices/configuration_survey_step.h"

#include "config/configuration_controller.h"

bool ConfigurationSurveyStep::readDeviceConfiguration()
{
    return configuration_.KTZRPNGetDeviceConfigureInfoFromDeviceButtonClick();
}

bool ConfigurationSurveyStep::readAndStoreConfiguration()
{
    // Each block is stored only when it was really read: never the editors of another device.
    const bool device = configuration_.KTZRPNGetDeviceConfigureInfoFromDeviceButtonClick() &&
        configuration_.KTZRPNSetDeviceConfigureInfoToDatabaseButtonClick();
    const bool control = configuration_.KTZRPNGetControlConfigureInfoFromDeviceButtonClick() &&
        configuration_.KTZRPNSetControlConfigureInfoToDatabaseButtonClick();
    return device && control;
}
