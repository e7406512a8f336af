#pragma once
// The windows created at start whose contents other parts of the program build: each is the
// class its owner fills in (moving it to its own files). What the frame itself needs of them
// is here already.
#include <QDialog>

// Survey progress window (modeless); no parent for the same reason as TForm7.
class TForm8 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm8(QWidget *centreOn = nullptr);
};
