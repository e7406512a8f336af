#pragma once
// The access codes that guard the service window and the writing of a configuration file.
// Each is a setting: absent from the settings file it is the factory code; an administrator
// may put a salted PBKDF2-HMAC-SHA256 hash in its place (the line `ktzrpn-cli hash-code`
// prints). A code is compared in constant time and is never kept, written, logged or shown.
#include "service/access_code_keys.h"

#include <QString>

enum class AccessUse {
    kService,   // the service window: only the service code
    ConfigFile  // writing a configuration file: the service code or the configuration-file code
};

// Factory codes, used while the settings file has no line for them.
constexpr int kFactoryServiceCode = 462;
constexpr int kFactoryConfigFileCode = 38625;

// The two settings as read from the file; empty = absent.
struct AccessCodeSettings {
    QString service;
    QString configFile;
    bool fileRefused = false;  // the settings file exists but was not read: nothing opens
};

// PBKDF2 cost of the lines hash-code prints, and the range a stored line may ask for.
constexpr int kHashIterations = 200000;
constexpr int kMinHashIterations = 1000;
constexpr int kMaxHashIterations = 10000000;

// Whether `code` (0..65535) opens `use`; never while the settings file is refused.
bool accessCodeAccepted(const AccessCodeSettings &settings, AccessUse use, int code);

// Whether `code` matches one stored setting: an absent setting is `factoryCode`; a hash line
// is checked; any other text matches nothing (a damaged line locks rather than opens).
bool storedCodeMatches(const QString &stored, int factoryCode, int code);

// A stored value for `code`: "pbkdf2-sha256$ITERATIONS$SALT$KEY", salt and key in unpadded
// base64, a fresh 16-byte salt from the system's random source, a 32-byte key.
QString hashAccessCode(int code, int iterations = kHashIterations);

// The settings line for `key` ("ServiceAccessCode=pbkdf2-sha256$...") with a fresh hash.
QString accessCodeSettingsLine(const QString &key, int code, int iterations = kHashIterations);

// Whether `stored` is a hash line of the format above (iterations within range).
bool isAccessCodeHash(const QString &stored);

// A code as typed: an integer 0..65535, or nothing.
bool parseAccessCode(const QString &text, int *code);

// Equal contents, in time that depends only on the lengths.
bool constantTimeEqual(const QByteArray &a, const QByteArray &b);
