// The configuration file in the main window against the simulator: saving what the device
// holds, loading it back behind the access code, damaged files, another device's file, a
// silent device, a read-only file and an existing file kept whole when a save fails.
#include "common/clock.h"
#include "config/config_file.h"
#include "config/config_file_controller.h"
#include "modbus/command_table.h"
#include "service_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <algorithm>

namespace {

// Turns a UTF-8 literal into a QString for the Cyrillic captions and texts.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// This is the code the scripted access dialog types for a load. The wrong-code test passes "1"
// instead and expects a refusal.
const char *const kAccessCode = "38625";

class ConfigFileWindow : public ServiceTest
{
protected:
    // Pins the window's clock, so the save timestamp and the proposed file name are fixed, then
    // selects the simulated device.
    TForm1 &start()
    {
        TForm1 &f = makeService();
        f.setClock(&clock);
        selectSimDevice(f);
        return f;
    }
    // Queues the path as the answer to the next file dialog, then presses the save button. The
    // button's return value is the result.
    bool save(TForm1 &f, const QString &path)
    {
        modal.fileAnswers.enqueue(path);
        return f.configFile->KTZRPNSaveConfigurationToFileButtonClick();
    }
    // Scripts the access dialog with the code, then queues the path for the open dialog that
    // follows it. If the code is refused, the path stays in the queue.
    bool load(TForm1 &f, const QString &path, const char *code = kAccessCode)
    {
        modal.script = {QString::fromLatin1(code), false, 0};
        modal.fileAnswers.enqueue(path);
        return f.configFile->KTZRPNWriteConfigurationFromFileToDeviceButtonClick();
    }
    // Gives an empty list when the file cannot be opened, so a size check fails instead of the
    // read.
    QStringList lines(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? configFileLinesOf(file.readAll()) : QStringList();
    }
    // Writes through configFileBytes, so a damaged list is stored with the same line endings and
    // encoding as a real save. An ASSERT inside this void helper only leaves the helper.
    void writeLines(const QString &path, const QStringList &l)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(configFileBytes(l));
    }
    // Clears the recorded dialogs after the save, so the caller's checks see only the boxes of its
    // own load.
    QString savedFile(TForm1 &f)
    {
        const QString path = pathOf(QStringLiteral("saved.txt"));
        EXPECT_TRUE(save(f, path));
        modal.clear();
        return path;
    }
    // Reads the request counter from the simulator's status reply: the digits after the 9
    // characters of "requests ", up to the next space. For example "... requests 42 ..." gives 42,
    // and a reply without the word gives -1.
    int requests()
    {
        const QString reply = sim.command(QStringLiteral("status"));
        const int at = int(reply.indexOf(QLatin1String("requests ")));
        return at < 0 ? -1 : reply.mid(at + 9).section(QLatin1Char(' '), 0, 0).toInt();
    }
    // The commands the exchange log shows from `from` on, in order (a retry once).
    QStringList commands(qsizetype from)
    {
        const QString prefix = QStringLiteral("Выполняется команда ");
        QStringList out;
        for (const QString &line : logText().mid(from).split(QStringLiteral("\r\n")))
            if (line.startsWith(prefix) && (out.isEmpty() || out.last() != line.mid(prefix.size())))
                out << line.mid(prefix.size());
        return out;
    }
    // Adds the trailing period that each logged command description carries after the prefix.
    static QStringList named(std::initializer_list<int> types)
    {
        QStringList out;
        for (int t : types) out << GetCommandInfoFromCommandType(t) + QLatin1Char('.');
        return out;
    }
    bool shown(const char *caption, const QString &text) { return modal.wasShown(u(caption), text); }
    // There are two spaces before the absolute path and two before the verdict, exactly as the
    // final box prints them.
    QString loadResult(const QString &path, bool ok)
    {
        return u("Запись данных конфигурации в устройство КТЗ-РПН из файла  ") +
            QFileInfo(path).absoluteFilePath() +
            (ok ? u("  выполнена успешно!") : u("  выполнить не удалось!"));
    }

    PinnedClock clock {QDateTime(QDate(2016, 3, 7), QTime(9, 5, 41))};
};

TEST_F(ConfigFileWindow, SavedFileLoadsBackAndWritesBothBlocks)
{
    TForm1 &f = start();
    // A Cyrillic file name checks that non-ASCII paths are saved and read back.
    const QString path = pathOf(QStringLiteral("КТЗ-РПН.txt"));
    const qsizetype saveStart = logText().size();
    ASSERT_TRUE(save(f, path));
    // A save reads the device block, then the firmware block, then the control block, in that
    // order.
    EXPECT_EQ(commands(saveStart), named({CmdReadDeviceConfig, CmdReadFirmwareConfig, CmdReadControlConfig}));
    ASSERT_EQ(modal.shown.value(0).kind, QStringLiteral("save"));
    EXPECT_EQ(modal.shown[0].caption, u("Выбрать файл для записи конфигурации"));
    // The save dialog offers a name built from the serial number and the pinned time, inside the
    // test directory.
    EXPECT_EQ(modal.shown[0].text, pathOf(u("КТЗ-РПН12255420 - конфигурация от 7-3-2016, 9-5-41.txt")));
    EXPECT_TRUE(shown("Информация", u("Файла конфигурации с таким именем нет. Он будет создан.")));
    EXPECT_TRUE(shown("Успешное сохранение конфигурации",
        u("Закончено сохранение текущей конфигурации устройства КТЗ-РПН в файл  ") + path + u("!")));
    EXPECT_EQ(
        f.StatusBar1->text(), u("Закончено сохранение текущей конфигурации устройства КТЗ-РПН в файл."));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.count("\r\n"), kConfigFileLineCount);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    const QStringList l = configFileLinesOf(bytes);
    EXPECT_EQ(l[0], u("Время и дата: 07.03.2016 9:05:41"));
    EXPECT_EQ(l[1], u("ТЕКУЩАЯ КОНФИГУРАЦИЯ УСТРОЙСТВА КТЗ-РПН С СЕРИЙНЫМ НОМЕРОМ 12255420:"));
    EXPECT_EQ(l[7], u("Серийный номер устройства = 12255420"));
    EXPECT_EQ(l[34], u("Порт = ") + QString::number(sim.registers(824, 1).value(0)));
    EXPECT_EQ(l[48 + 36 + 4], u("Общее число отпаек = ") + QString::number(sim.registers(861, 1).value(0)));

    // The device changes; the file puts back what it held.
    const int port = sim.registers(824, 1).value(0), taps = sim.registers(861, 1).value(0);
    // Changes both registers, so only a successful load can put the saved values back.
    ASSERT_TRUE(sim.command(QStringLiteral("set 824 1502")).startsWith(QLatin1String("ok")));
    ASSERT_TRUE(sim.command(QStringLiteral("set 861 27")).startsWith(QLatin1String("ok")));
    modal.clear();
    const qsizetype logStart = logText().size();
    EXPECT_TRUE(load(f, path));
    // Each block is written and then read back to compare, the device block before the control
    // block.
    EXPECT_EQ(commands(logStart),
        named({CmdWriteDeviceConfig, CmdReadDeviceConfig, CmdWriteControlConfig, CmdReadControlConfig}));
    EXPECT_EQ(modal.modals.value(0), QStringLiteral("Form9"));
    EXPECT_EQ(modal.shown.value(0).caption, u("Выбрать файл для чтения конфигурации"));
    // The open dialog starts in the test directory; chopped(1) drops the trailing separator pathOf
    // adds.
    EXPECT_EQ(modal.shown.value(0).text, pathOf(QString()).chopped(1));
    EXPECT_TRUE(shown("ORB_KTZRPN", loadResult(path, true)));
    // During a load the per-block success box is held back and only the final result box appears.
    // The suppression flag is cleared again afterwards.
    EXPECT_EQ(modal.count(u("Конфигурирование данных устройства КТЗ-РПН закончено успешно.")), 0);
    EXPECT_FALSE(f.state.SuppressSuccessMessages);
    EXPECT_EQ(sim.registers(824, 1).value(0), port);
    EXPECT_EQ(sim.registers(861, 1).value(0), taps);
    const QString log = logText().mid(logStart);
    EXPECT_TRUE(log.contains(u("Выполнено конфигурирование данных устройства КТЗ-РПН.")));
    EXPECT_TRUE(log.contains(u("Выполнено конфигурирование данных контроля устройства КТЗ-РПН.")));

    // Over the existing file: one question, the warning; the save dialog leaves it to us.
    modal.clear();
    ASSERT_TRUE(save(f, path));
    QStringList asked;
    for (const auto &m : modal.shown) {
        if (m.kind == QLatin1String("save")) {
            // The save dialog is told not to ask about overwriting, because the controller asks on
            // its own.
            EXPECT_EQ(m.overwrite, OverwriteQuestion::ByCaller);
        }
        if (m.kind == QLatin1String("message")) asked << m.caption + u(": ") + m.text;
    }
    EXPECT_EQ(asked.value(0),
        u("Предупреждение: Файл конфигурации с этим именем существует. Он будет записан заново."));
    // Exactly two message boxes: the overwrite warning and the final success. The "will be
    // created" note does not appear for an existing file.
    EXPECT_EQ(asked.size(), 2) << asked.join(" | ").toStdString();  // and the final message
}

TEST_F(ConfigFileWindow, DamagedFilesAreToldAndNothingIsSent)
{
    TForm1 &f = start();
    const QStringList good = lines(savedFile(f));
    ASSERT_EQ(good.size(), kConfigFileLineCount);
    struct Case {
        int line;
        QStringList text;
    };
    // These damages mirror the line-check unit test, so the reported line index must match there
    // too.
    QStringList port = good, word = good;
    port[34] += QLatin1Char('x');  // "Порт = 512x"
    word[7].remove(u(" устройства"));
    const Case cases[] = {{34, port}, {7, word}, {100, good.mid(0, 100)}};
    auto *serial = f.findChild<QLineEdit *>(QStringLiteral("KTZRPNSerialNumberEdit"));
    // The editor is set to a marker value; it must survive each refused load.
    serial->setText(QStringLiteral("1"));
    for (const Case &c : cases) {
        const QString path = pathOf(QStringLiteral("damaged.txt"));
        writeLines(path, c.text);
        modal.clear();
        const int before = requests();
        EXPECT_FALSE(load(f, path));
        EXPECT_TRUE(shown("Ошибка",
            u("Выбранный файл конфигурации для устройства КТЗ-РПН испорчен! Номер первой испорченной строки "
              "= ") +
                QString::number(c.line)))
            << c.line;
        // The request count is unchanged, so a damaged file sends nothing to the device.
        EXPECT_EQ(requests(), before);
        EXPECT_EQ(serial->text(), QStringLiteral("1")) << "the editors keep their texts";
    }
    modal.clear();
    // A path that does not exist gives its own error instead of a damage report.
    EXPECT_FALSE(load(f, pathOf(QStringLiteral("none.txt"))));
    EXPECT_TRUE(shown("Ошибка", u("Файла конфигурации с таким именем не существует!")));
}

TEST_F(ConfigFileWindow, ValueTooLargeForItsRegisterSendsNothing)
{
    TForm1 &f = start();
    QStringList l = lines(savedFile(f));
    // 65536 passes the line check, so the refusal can only come from the register coding.
    l[34] = u("Порт = 65536");
    const QString path = pathOf(QStringLiteral("port.txt"));
    writeLines(path, l);
    const int before = requests();
    EXPECT_FALSE(load(f, path));
    bool conversionBox = false;
    // Only the start of the box text is fixed; the rest names the value that failed.
    for (const auto &s : modal.shown)
        conversionBox = conversionBox ||
            (s.caption == u("Ошибка ввода данных") &&
                s.text.startsWith(u("Произошла ошибка преобразования вводимых данных: ")));
    EXPECT_TRUE(conversionBox);
    EXPECT_TRUE(shown("ORB_KTZRPN", loadResult(path, false)));
    EXPECT_EQ(requests(), before);
}

TEST_F(ConfigFileWindow, WrongAccessCodeOpensNoFileDialog)
{
    TForm1 &f = start();
    const QString path = savedFile(f);
    const int before = requests();
    EXPECT_FALSE(load(f, path, "1"));
    EXPECT_TRUE(shown("Ошибка", u("Вы ввели неверный пароль.")));
    for (const auto &s : modal.shown) EXPECT_NE(s.kind, QStringLiteral("open"));
    // The queued file answer is still there, so no open dialog was shown after the wrong code.
    EXPECT_EQ(modal.fileAnswers.size(), 1);
    EXPECT_EQ(requests(), before);
    EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy());
}

TEST_F(ConfigFileWindow, AnotherDevicesFileAsksBeforeWriting)
{
    TForm1 &f = start();
    QStringList l = lines(savedFile(f));
    l[1].replace(QStringLiteral("12255420"), QStringLiteral("10060001"));
    l[7].replace(QStringLiteral("12255420"), QStringLiteral("10060001"));
    const QString path = pathOf(QStringLiteral("other.txt"));
    writeLines(path, l);
    const QString question =
        u("Серийный номер в файле конфигурации (10060001) не совпадает с серийным номером "
          "выбранного устройства КТЗ-РПН (12255420). Записать конфигурацию из файла в "
          "устройство?");

    const int before = requests();
    // Answering No sends nothing. After Yes, the file's serial number is written into registers
    // 800 and 801 as high and low words: 10060001 gives 153 and 32993.
    modal.buttonAnswers.enqueue(DialogButton::No);
    EXPECT_FALSE(load(f, path));
    EXPECT_TRUE(shown("Предупреждение", question));
    EXPECT_EQ(requests(), before);

    modal.clear();
    modal.buttonAnswers.enqueue(DialogButton::Yes);
    EXPECT_TRUE(load(f, path));
    EXPECT_EQ(sim.registers(800, 2), QList<int>({10060001 >> 16, 10060001 & 0xFFFF}));
}

TEST_F(ConfigFileWindow, SilentOrRefusingDevice)
{
    TForm1 &f = start();
    const QString path = savedFile(f);
    // Tap count 27 stays on the device only if the control block is never written.
    ASSERT_TRUE(sim.command(QStringLiteral("set 861 27")).startsWith(QLatin1String("ok")));

    // The device block's read-back differs: the control block is not written.
    ASSERT_TRUE(sim.command(QStringLiteral("pin 804 7")).startsWith(QLatin1String("ok")));
    const qsizetype pinnedStart = logText().size();
    EXPECT_FALSE(load(f, path));
    EXPECT_EQ(commands(pinnedStart), named({CmdWriteDeviceConfig, CmdReadDeviceConfig}));
    EXPECT_TRUE(shown("ORB_KTZRPN", loadResult(path, false)));
    EXPECT_EQ(sim.registers(861, 1).value(0), 27);
    ASSERT_TRUE(sim.command(QStringLiteral("unpin 804")).startsWith(QLatin1String("ok")));

    // Against a silent device only the device write is tried; its retry collapses into one entry.
    // The break clears the suppression flag.
    ASSERT_TRUE(sim.command(QStringLiteral("silent on")).startsWith(QLatin1String("ok")));
    modal.clear();
    const qsizetype logStart = logText().size();
    EXPECT_FALSE(load(f, path));
    EXPECT_TRUE(shown("ORB_KTZRPN", loadResult(path, false)));
    EXPECT_EQ(commands(logStart), named({CmdWriteDeviceConfig}));
    EXPECT_FALSE(f.state.SuppressSuccessMessages);

    // Saving from a silent device creates no file and leaves an existing one as it was.
    const QString fresh = pathOf(QStringLiteral("fresh.txt"));
    modal.clear();
    EXPECT_FALSE(save(f, fresh));
    EXPECT_TRUE(shown("Ошибка сохранения конфигурации",
        u("Невозможно сохранение текущей конфигурации устройства КТЗ-РПН в файл. Устройство недоступно!")));
    EXPECT_FALSE(QFileInfo::exists(fresh));
    for (const auto &s : modal.shown) EXPECT_NE(s.kind, QStringLiteral("save"));
}

TEST_F(ConfigFileWindow, ReadOnlyFileLoadsAndAFailedSaveKeepsTheOldFile)
{
    TForm1 &f = start();
    const QString path = savedFile(f);
    // The file is made read-only for owner and group; loading only needs to read it.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    EXPECT_TRUE(load(f, path));

    // A name the folder can hold, but not the temporary file beside it.
    const QString longName = pathOf(QString(250, QLatin1Char('k')) + QStringLiteral(".txt"));
    {
        QFile old(longName);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents\r\n");
    }
    modal.clear();
    // The box starts with the reason, then the system's text, and names the path. The old bytes
    // are still intact afterwards.
    EXPECT_FALSE(save(f, longName));
    // The reason follows, with the system's words.
    const QString why = u("Файл не может быть создан. Возможно сформированное для файла имя с учетом пути "
                          "слишком длинное!\n");
    EXPECT_TRUE(std::any_of(modal.shown.begin(), modal.shown.end(), [&](const ScriptedDialogs::Shown &m) {
        return m.caption == u("Ошибка") && m.text.startsWith(why) && m.text.contains(longName);
    }));
    QFile old(longName);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old contents\r\n"));
}

}  // namespace
