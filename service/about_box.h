#pragma once
// The "О программе" box: the program's name, version and purpose, the rights lines and "OK"
// (modal result 1), every line centred.
#include <QDialog>

class QLabel;

// The two parts of the version line ("Версия 4.1.04.").
inline const QString kProgramVersionMajor = QStringLiteral("4");
inline const QString kProgramVersionMinor = QStringLiteral("1.04");

class TForm10 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm10(QWidget *parent = nullptr);
    // The text lines, top to bottom.
    QStringList lines() const;

private:
    QList<QLabel *> labels_;
};
