#include "common/without_passwords.h"

#include <QRegularExpression>

QString withoutPasswords(const QString &text)
{
    // The user part ends at the last "@" before the host; a password may hold ":" and "/".
    static const QRegularExpression userInfo(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^:@/\\s]*:)[^@\\s]*@"));
    static const QRegularExpression option(
        QStringLiteral("(password\\s*=\\s*)('[^']*'|[^&;\\s]*)"), QRegularExpression::CaseInsensitiveOption);
    QString masked = text;
    masked.replace(userInfo, QStringLiteral("\\1***@"));
    masked.replace(option, QStringLiteral("\\1***"));
    return masked;
}
