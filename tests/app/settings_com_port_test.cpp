// The COM-port dialog on real pseudo-terminals: filled from the port, the speed and parity
// applied in place to the open port, another port closing this one and opening the other,
// OK refused without a speed, and what reaches the settings file.
#include "app/parameters.h"
#include "common/ini_file.h"
#include "dialog_script.h"
#include "mainform_fixture.h"
#include "serial/comm_port.h"
#include "tests/support/pty_pair.h"

#include <QAction>
#include <QComboBox>
#include <QRadioButton>

#include <termios.h>

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

class ComPortDialogTest : public MainFormTest
{
protected:
    // The main window with the two ptys as its only ports, the first one chosen and open.
    FrameProbe &showOnPtys()
    {
        EXPECT_TRUE(a.ok() && b.ok());
        writeIni(QStringLiteral(
            "[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n"
            "[ComPort Parameters]\r\nBaud=38400\r\nParity=2\r\nExtraPorts=%1;%2\r\nPortPath=%1\r\n")
                     .arg(a.slavePath(), b.slavePath()));
        writeCp1251(pathOf("logfile.txt"), QString());
        FrameProbe &f = make();
        withoutSystemPorts(f);
        f.FormShow();
        f.engine().setBatchOperationActive(false);  // as after a device selection: port events logged
        f.OpenPortProc();
        EXPECT_TRUE(f.CommPort1->Open());
        return f;
    }
    // The line settings the pty's slave side has now (the master reports the slave's).
    static termios lineOf(const PtyPair &p)
    {
        termios t {};
        EXPECT_EQ(tcgetattr(p.master(), &t), 0);
        return t;
    }
    static speed_t speedOf(const PtyPair &p)
    {
        const termios t = lineOf(p);
        return cfgetospeed(&t);
    }
    int runDialog(TForm1 &f, const std::function<void(QDialog *)> &work)
    {
        int result = -1;
        ui.on("Form2", [&](QDialog *d) {
            work(d);
            click(d, "ParamsOKButton");
            if (d->result() == 0) click(d, "ParamsCancelButton");
            result = d->result();
        });
        control<QAction>(&f, "ComParamsMenu")->trigger();
        return result;
    }
    static void choose(QDialog *d, const char *box, const QString &item)
    {
        auto *c = control<QComboBox>(d, box);
        c->setCurrentIndex(c->findText(item));
        ASSERT_EQ(c->currentText(), item);
    }
    int logCount(const QString &line) const { return static_cast<int>(logText().split("\r\n").count(line)); }

    PtyPair a, b;
    DialogScript ui;
};

TEST_F(ComPortDialogTest, DialogShowsThePortAndItsLineSettings)
{
    FrameProbe &f = showOnPtys();
    f.CommPort1->SetParity(paOdd);
    ui.on("Form2", [&](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), u("Настройки COM-порта"));
        auto *ports = control<QComboBox>(d, "PortNumberComboBox");
        QStringList items;
        for (int i = 0; i < ports->count(); ++i) items << ports->itemText(i);
        EXPECT_EQ(items, (QStringList {a.slavePath(), b.slavePath()}));
        EXPECT_EQ(ports->currentText(), a.slavePath());
        EXPECT_EQ(control<QComboBox>(d, "Speed")->currentText(), QStringLiteral("38400"));
        EXPECT_TRUE(control<QRadioButton>(d, "P_Odd")->isChecked());
        EXPECT_TRUE(control<QRadioButton>(d, "Bits8")->isChecked());
        EXPECT_TRUE(control<QRadioButton>(d, "Stop1")->isChecked());
        EXPECT_FALSE(control<QWidget>(d, "BitsGroup")->isEnabled());
        EXPECT_FALSE(control<QWidget>(d, "StopBitsGroup")->isEnabled());
        // Both links are held while the dialog is open.
        EXPECT_TRUE(f.engine().serialLinkBusy() && f.engine().socketLinkBusy());
        click(d, "ParamsCancelButton");
    });
    control<QAction>(&f, "ComParamsMenu")->trigger();
    EXPECT_EQ(ui.pending(), 0);
    EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy());
}

// The same port: speed and parity change on the open port, which is neither closed nor
// reopened. Another port: this one closes, the other opens with the dialog's settings.
TEST_F(ComPortDialogTest, SpeedChangesInPlaceAndAnotherPortReopens)
{
    FrameProbe &f = showOnPtys();
    const QString closedA = u("COM-порт ") + a.slavePath() + u(" успешно закрыт.");
    const QString openedA = u("COM-порт ") + a.slavePath() + u(" успешно открыт.");
    const QString openedB = u("COM-порт ") + b.slavePath() + u(" успешно открыт.");
    ASSERT_EQ(logCount(openedA), 1);
    ASSERT_EQ(speedOf(a), B38400);

    EXPECT_EQ(runDialog(f,
                  [&](QDialog *d) {
                      choose(d, "Speed", QStringLiteral("9600"));
                      click(d, "P_Even");
                  }),
        1);
    EXPECT_TRUE(f.CommPort1->Open());
    EXPECT_EQ(f.CommPort1->devicePath(), a.slavePath());
    EXPECT_EQ(f.CommPort1->GetBaud(), 9600);
    EXPECT_EQ(f.CommPort1->Parity(), paEven);
    // (A pty keeps 8 data bits and no parity whatever it is told: only its speed shows.)
    EXPECT_EQ(speedOf(a), B9600);
    EXPECT_EQ(logCount(closedA), 0) << "not closed";
    EXPECT_EQ(logCount(openedA), 1) << "not reopened";
    // Still the same open port: bytes reach the device.
    EXPECT_EQ(f.CommPort1->PutBlock("abc", 3), 3);
    EXPECT_EQ(a.receive(3), QByteArray("abc"));

    EXPECT_EQ(runDialog(f,
                  [&](QDialog *d) {
                      choose(d, "PortNumberComboBox", b.slavePath());
                      choose(d, "Speed", QStringLiteral("57600"));
                  }),
        1);
    EXPECT_TRUE(f.CommPort1->Open());
    EXPECT_EQ(f.CommPort1->devicePath(), b.slavePath());
    EXPECT_EQ(logCount(closedA), 1);
    EXPECT_EQ(logCount(openedB), 1);
    EXPECT_EQ(speedOf(b), B57600);
    EXPECT_EQ(f.CommPort1->Parity(), paEven) << "the dialog's parity";
    EXPECT_FALSE(f.engine().serialLinkBusy());

    // Cancelled: nothing changes, and the dialog shows the port again.
    ui.on("Form2", [&](QDialog *d) {
        choose(d, "PortNumberComboBox", a.slavePath());
        choose(d, "Speed", QStringLiteral("600"));
        click(d, "P_None");
        click(d, "ParamsCancelButton");
        EXPECT_EQ(d->result(), 2);
    });
    control<QAction>(&f, "ComParamsMenu")->trigger();
    EXPECT_EQ(f.CommPort1->devicePath(), b.slavePath());
    EXPECT_EQ(f.CommPort1->GetBaud(), 57600);
    EXPECT_EQ(f.Form2->PortNumberComboBox->currentText(), b.slavePath());
    EXPECT_EQ(f.Form2->Speed->currentText(), QStringLiteral("57600"));
    EXPECT_TRUE(f.Form2->P_Even->isChecked());

    // At close the file has the port and line settings in use, not the cancelled ones.
    f.close();
    IniFile ini;
    ini.load(iniPath());
    EXPECT_EQ(ini.readString("ComPort Parameters", "PortPath", QString()), b.slavePath());
    EXPECT_EQ(ini.readInteger("ComPort Parameters", "Baud", -1), 57600);
    EXPECT_EQ(ini.readInteger("ComPort Parameters", "Parity", -1), 1);
    EXPECT_EQ(ini.readInteger("ComPort Parameters", "Bits", -1), 8);
    EXPECT_EQ(ini.readInteger("ComPort Parameters", "StopBits", -1), 1);
}

// A port rate that is not among the items leaves the speed list without a selection: OK is
// refused with the message, and the port keeps its rate.
TEST_F(ComPortDialogTest, OkIsRefusedWithoutASpeed)
{
    FrameProbe &f = showOnPtys();
    f.CommPort1->SetBaud(300);
    ASSERT_EQ(f.CommPort1->GetBaud(), 300);
    ui.on("Form2", [&](QDialog *d) {
        auto *speed = control<QComboBox>(d, "Speed");
        EXPECT_EQ(speed->currentIndex(), -1);
        click(d, "ParamsOKButton");
        EXPECT_EQ(d->result(), 0);
        ASSERT_EQ(ui.shown.size(), 2);
        EXPECT_EQ(ui.shown[1].caption, u("Ошибка ввода данных"));
        EXPECT_EQ(
            ui.shown[1].text, u("В качестве значения скорости СОМ-порта должно быть задано целое число!"));
        // With a speed chosen it goes through.
        speed->setCurrentIndex(speed->findText(QStringLiteral("19200")));
        click(d, "ParamsOKButton");
        EXPECT_EQ(d->result(), 1);
    });
    control<QAction>(&f, "ComParamsMenu")->trigger();
    EXPECT_EQ(f.CommPort1->GetBaud(), 19200);
    EXPECT_EQ(speedOf(a), B19200);
}

}  // namespace
