#pragma once
// The windows created at start whose contents other parts of the program build: each is the
// class its owner fills in (moving it to its own files). What the frame itself needs of them
// is here already.
#include <QDialog>

class QCheckBox;

// Program settings dialog. The frame unchecks and disables `ProgContinuousRepeat`.
class TForm3 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);
    QCheckBox *ProgContinuousRepeat;
};

// Journal-load question; its caption is set at show time.
class TForm5 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm5(QWidget *parent = nullptr);
};

// Request progress window (modeless, with a cancel button). No parent: the main window is
// disabled while it shows, and a disabled parent would disable it too.
class TForm7 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm7(QWidget *centreOn = nullptr);
};

class TForm9 : public QDialog  // access code entry
{
    Q_OBJECT
public:
    explicit TForm9(QWidget *parent = nullptr);
};

class TForm10 : public QDialog  // about window
{
    Q_OBJECT
public:
    explicit TForm10(QWidget *parent = nullptr);
};

class TForm11 : public QDialog  // Ethernet settings
{
    Q_OBJECT
public:
    explicit TForm11(QWidget *parent = nullptr);
};

class TForm12 : public QDialog  // self-diagnosis window
{
    Q_OBJECT
public:
    explicit TForm12(QWidget *parent = nullptr);
};

class TForm13 : public QDialog  // signalization window
{
    Q_OBJECT
public:
    explicit TForm13(QWidget *parent = nullptr);
};

class TForm14 : public QDialog  // service functions
{
    Q_OBJECT
public:
    explicit TForm14(QWidget *parent = nullptr);
};
