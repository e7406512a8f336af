#pragma once
// The one conversion between Qt text and the Cyrillic single-byte code page (Windows-1251)
// that the exchange log, configuration files, exports and INI files are written in.
#include <QByteArray>
#include <QString>

QByteArray toCp1251(const QString &text);
QString fromCp1251(const QByteArray &bytes);
