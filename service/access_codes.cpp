/*
 * Checks and creates access codes. A stored value is either empty, and then the factory code
 * applies, or a line "pbkdf2-sha256$iterations$salt$key" in unpadded base64. accessCodeAccepted
 * calls storedCodeMatches, which parses the line and derives a key from the entered code. The
 * result is compared with constantTimeEqual. hashAccessCode writes the same format that
 * parseHashLine reads.
 */
#include "service/access_codes.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {
const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr auto kBase64 = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;

struct HashLine {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

bool parseHashLine(const QString &stored, HashLine *out)
{
    const QStringList parts = stored.trimmed().split(QLatin1Char('$'));
    // A stray '$' in the value makes the part count differ from four, and the line is refused.
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    bool ok = false;
    out->iterations = parts[1].toInt(&ok);
    if (!ok || out->iterations < kMinHashIterations || out->iterations > kMaxHashIterations) return false;
    const auto salt = QByteArray::fromBase64Encoding(
        parts[2].toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(
        parts[3].toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    // The decoding results are false on bad base64. The salt must be at least 8 bytes and the key
    // exactly 32.
    if (!salt || !key || salt.decoded.size() < 8 || key.decoded.size() != kKeyBytes) return false;
    out->salt = salt.decoded;
    out->key = key.decoded;
    return true;
}

// The code as the hash sees it: its decimal digits, without sign or leading zeros.
QByteArray codeBytes(int code)
{
    // 7 and text "0007" parsed to 7 both give "7".
    return QByteArray::number(code);
}

QByteArray derive(int code, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, codeBytes(code), salt, iterations, kKeyBytes);
}
}  // namespace

bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    // The loop ORs every byte difference, so its time doesn't depend on where the first mismatch
    // is.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool parseAccessCode(const QString &text, int *code)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 10);
    // Only 0 to 65535 is accepted; "70000" or "-1" return false and leave *code unchanged.
    if (!ok || v < 0 || v > 65535) return false;
    *code = static_cast<int>(v);
    return true;
}

bool isAccessCodeHash(const QString &stored)
{
    HashLine line;
    return parseHashLine(stored, &line);
}

bool storedCodeMatches(const QString &stored, int factoryCode, int code)
{
    if (code < 0 || code > 65535) return false;
    // An empty value compares the decimal text of the code with that of the factory code.
    if (stored.trimmed().isEmpty()) return constantTimeEqual(codeBytes(code), codeBytes(factoryCode));
    HashLine line;
    // A value that is not empty but can't be parsed refuses every code; the factory code is not
    // used.
    if (!parseHashLine(stored, &line)) return false;
    return constantTimeEqual(derive(code, line.salt, line.iterations), line.key);
}

bool accessCodeAccepted(const AccessCodeSettings &settings, AccessUse use, int code)
{
    // The file may hold hashed codes: the factory ones must not stand in for them.
    if (settings.fileRefused) return false;
    const bool service = storedCodeMatches(settings.service, kFactoryServiceCode, code);
    // Service use checks only the service code; any other use also accepts the config file code.
    if (use == AccessUse::kService) return service;
    const bool configFile = storedCodeMatches(settings.configFile, kFactoryConfigFileCode, code);
    return service || configFile;
}

QString hashAccessCode(int code, int iterations)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // The 16 salt bytes are filled as four 32-bit words.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    const QByteArray key = derive(code, salt, iterations);
    // 16 salt bytes give 22 base64 characters and 32 key bytes give 43, since the trailing '=' is
    // omitted.
    return kScheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
        QString::fromLatin1(salt.toBase64(kBase64)) + QLatin1Char('$') +
        QString::fromLatin1(key.toBase64(kBase64));
}

QString accessCodeSettingsLine(const QString &key, int code, int iterations)
{
    // For example, "ServiceAccessCode=pbkdf2-sha256$..." with the iterations, salt and key filled
    // in.
    return key + QLatin1Char('=') + hashAccessCode(code, iterations);
}
