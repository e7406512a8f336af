#pragma once
// Where the access codes live in the settings file: the settings reader (core) reads them,
// the code checks (engine) compare against them.
#include <QString>

inline const QString kAccessCodesSection = QStringLiteral("Access Codes");
inline const QString kServiceCodeKey = QStringLiteral("ServiceAccessCode");
inline const QString kConfigFileCodeKey = QStringLiteral("ConfigFileAccessCode");
