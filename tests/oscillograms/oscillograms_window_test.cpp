// The two oscillogram pages of the main window against the simulator: choosing a line
// downloads, tables and draws it; the messages for no line, an overwritten oscillogram and
// nothing loaded; the bulk copy and the stored list; a stored text short of values; a row
// deleted meanwhile; the bulk copy losing the device. Each on the working file and on the server
// (the settings file's URL); the bulk copy beside a ktzrpn-cli copy into one server.
#include "app/mainform.h"
#include "charts/line_chart.h"
#include "common/scripted_dialogs.h"
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "journals/request_progress_window.h"
#include "oscillograms/oscillograms_controller.h"
#include "tests/app/app_test_env.h"
#include "tests/app/sim_device_window.h"
#include "tests/support/db_backends.h"
#include "tests/support/run_locale.h"
#include "tests/support/sim_child.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kTable = QStringLiteral("ktzrpnoscillograms12255420");

class OscillogramsWindowTest : public AppTestEnv, public ::testing::WithParamInterface<DbBackend>
{
protected:
    void TearDown() override
    {
        form.reset();
        AppTestEnv::TearDown();
    }

    void start(int oscillograms, const QJsonArray &faults = {})
    {
        QJsonObject device {{"oscillograms", oscillograms}};
        if (!faults.isEmpty()) device["faults"] = faults;
        const QString path = dir.filePath("scenario.json");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject {{"devices", QJsonArray {device}}}).toJson());
        f.close();
        ASSERT_TRUE(sim.start({"--scenario", path, "--tcp", "127.0.0.1:0"})) << sim.error().toStdString();
        ASSERT_TRUE(newWorkingDatabase(GetParam(), &url));
        if (!url.isEmpty()) writeIni("[Database]\r\nUrl=" + url + "\r\n");
        form = std::make_unique<TForm1>();
        TForm1 &w = *form;
        w.show();
        ASSERT_EQ(w.ADOConnection1->isServer(), !url.isEmpty());
        ASSERT_TRUE(selectSimulatedDevice(w, sim.tcpPort()));
        w.oscillograms->setDisplayPauses(false);
    }
    template<typename W>
    W *find(const char *name)
    {
        W *w = form->findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString cell(const char *grid, int column, int row)
    {
        return find<QTableView>(grid)->model()->index(row, column).data().toString();
    }
    void click(QListWidget *list, int row)
    {
        list->setCurrentRow(row);
        if (list == find<QListWidget>("ListBox1"))
            form->oscillograms->ListBox1Click();
        else
            form->oscillograms->ListBox2Click();
    }
    int stored()
    {
        QSqlQuery q(form->ADOConnection1->database());
        q.exec("select count(*) from \"" + kTable + "\"");
        return q.next() ? q.value(0).toInt() : -1;
    }

    QString url;  // empty: the working file
    SimChild sim;
    ScopedScriptedDialogs dlg;
    std::unique_ptr<TForm1> form;
};

TEST_P(OscillogramsWindowTest, ChoosingALineDownloadsTablesAndDrawsIt)
{
    start(3);
    ASSERT_TRUE(sim.command("pin 1110 2").startsWith("ok"));
    ASSERT_TRUE(sim.command("pin 1111 2").startsWith("ok"));
    find<QPushButton>("KTZRPNGetOscillogramsInfoButton")->click();
    QListWidget *list = find<QListWidget>("ListBox1");
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(find<QLineEdit>("KTZRPNNumberOfOscillationsLabeledEdit")->text(), "3");
    click(list, 1);
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_TRUE(dlg.shown.isEmpty());
    EXPECT_FALSE(find<QLineEdit>("KTZRPNOcillogramDateTimeLabeledEdit")->text().isEmpty());
    EXPECT_EQ(cell("OscillogramStringGrid", 0, 0), "№");
    EXPECT_EQ(cell("OscillogramStringGrid", 0, 1), "M_2");
    EXPECT_EQ(cell("OscillogramStringGrid", 2000, 0), "1999");
    LineChart *chart = find<LineChart>("Chart1");
    EXPECT_EQ(chart->series(0).title(), "M_2");
    ASSERT_EQ(chart->series(0).count(), 2000);
    EXPECT_DOUBLE_EQ(chart->series(0).x(1999), 9.995);
    EXPECT_EQ(stored(), 1);
}

TEST_P(OscillogramsWindowTest, NoLineAnOverwrittenOneAndNothingLoadedAreSaidSo)
{
    start(2);
    TForm1 &w = *form;
    form->oscillograms->ListBox1Click();
    EXPECT_TRUE(dlg.wasShown("Ошибка", "Осциллограммы с таким номером не существует!"));
    form->oscillograms->KTZRPNShowDiagramButtonClick();
    EXPECT_TRUE(dlg.wasShown("Ошибка", "Осциллограмма не загружена!"));

    find<QPushButton>("KTZRPNGetOscillogramsInfoButton")->click();
    QListWidget *list = find<QListWidget>("ListBox1");
    ASSERT_EQ(list->count(), 2);
    // The device records over both; their stamps change.
    ASSERT_TRUE(sim.command("clear oscillograms").startsWith("ok"));
    ASSERT_TRUE(sim.command("add-records oscillograms 2").startsWith("ok"));
    dlg.clear();
    click(list, 0);
    EXPECT_TRUE(dlg.wasShown("Информация",
        "Осциллограмма не найдена. Возможные причины: она была удалена при очистке устройства или "
        "перезаписана!"));
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_LE(stored(), 0);  // no row (the list alone makes no table)

    // A wanted number of 0 on the debugging page.
    dlg.clear();
    find<QLineEdit>("KTZRPNCurrentOscillationNumberLabeledEdit")->setText("0");
    w.oscillograms->KTZRPNGetOscillogramDataButtonClick();
    EXPECT_TRUE(dlg.wasShown("Ошибка", "Осциллограммы с таким номером не существует!"));
    EXPECT_TRUE(find<QLineEdit>("KTZRPNCurrentOscillationNumberLabeledEdit")->text().isEmpty());
}

TEST_P(OscillogramsWindowTest, BulkCopyListsStoredOnesAndDrawsAShortTextWithZeros)
{
    start(3);
    TForm1 &w = *form;
    find<QPushButton>("KTZRPNGetOscillogramsToDatabaseButton")->click();
    EXPECT_FALSE(w.oscillograms->OscillogramsToDatabaseMode);
    EXPECT_FALSE(w.Form7->isVisible());
    EXPECT_TRUE(w.isEnabled());
    EXPECT_EQ(w.Form7->Label1->text(), "Закончено получение данных осциллограмм.");
    EXPECT_EQ(stored(), 3);
    QListWidget *list = find<QListWidget>("ListBox2");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(find<QLineEdit>("KTZRPNNumberOfDatabaseOscillationsLabeledEdit")->text(), "3");

    // A stored text of 1 999 values, with a decimal comma in the first one.
    QString text = "12,7;";
    for (int i = 1; i < 1999; ++i) text += "1.5;";
    QSqlQuery q(w.ADOConnection1->database());
    q.prepare("insert into \"" + kTable + "\" values (9, 1, 2, 40000.25, ?)");
    q.addBindValue(text);
    ASSERT_TRUE(q.exec());
    w.oscillograms->KTZRPNShowOscillogramFromDatabaseButtonClick();
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(3)->text(),
        runlocale::withDateSeparator("    Ток привода 2:      06/07/2009 06:00:00.000"));
    click(list, 3);
    EXPECT_EQ(cell("DatabaseOscillogramStringGrid", 0, 1), "I_2");
    EXPECT_EQ(cell("DatabaseOscillogramStringGrid", 1, 1), QLocale().toString(12.7));
    EXPECT_EQ(cell("DatabaseOscillogramStringGrid", 2000, 1), "0");
    LineChart *chart = find<LineChart>("Chart2");
    EXPECT_EQ(chart->series(0).title(), "I_2");

    // Deleted meanwhile.
    ASSERT_TRUE(q.exec(w.ADOConnection1->sql("delete from \"" + kTable + "\" where KTZRPNOscNumber = 9")));
    click(list, 3);
    EXPECT_TRUE(dlg.wasShown("Информация", "В таблице ktzrpnoscillograms нет выбранной осциллограммы!"));
}

TEST_P(OscillogramsWindowTest, BulkCopyLosingTheDeviceGivesTheWindowBack)
{
    // Silent in the second oscillogram's packets (65 requests for each oscillogram: the count,
    // the number, the date-time block and each packet read, the number read back, read again).
    start(3, QJsonArray {QJsonObject {{"action", "silence"}, {"after", 1 + 65 + 5 + 3 * 3}}});
    TForm1 &w = *form;
    const OscillogramCopyResult r = w.oscillograms->KTZRPNGetOscillogramsToDatabaseButtonClick();
    EXPECT_TRUE(r.deviceLost);
    EXPECT_EQ(w.Form7->Label1->text(), "Прерван опрос данных осциллограмм. Устройство недоступно.");
    EXPECT_FALSE(w.oscillograms->OscillogramsToDatabaseMode);
    EXPECT_FALSE(w.Form7->isVisible());
    EXPECT_TRUE(w.isEnabled());
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(find<QListWidget>("ListBox2")->count(), 1);
}

// The workstation beside a ktzrpn-cli process, both storing into one server.
class OscillogramsBesideACli : public OscillogramsWindowTest
{ };

// The window's bulk copy and `ktzrpn-cli oscillograms copy` of the same controller into one
// server at the same time store every oscillogram once, numbered without gaps, and both say
// they finished.
TEST_P(OscillogramsBesideACli, BulkCopiesTogetherStoreEachOscillogramOnce)
{
    start(4);
    TForm1 &w = *form;
    // The process reads its own copy of the controller, which has two newer ones.
    SimChild other;
    ASSERT_TRUE(other.start({"--scenario", dir.filePath("scenario.json"), "--tcp", "127.0.0.1:0"}))
        << other.error().toStdString();
    ASSERT_TRUE(other.command("add-records oscillograms 2").startsWith("ok"));
    ASSERT_TRUE(ensureDeviceTables(*w.ADOConnection1, 12255420u).ok);
    QString why;
    PgServer *server = PgServer::shared(&why);
    ASSERT_TRUE(server) << why.toStdString();
    const auto holder = server->holdTableForWriters(QUrl(url).path().mid(1), kTable, 2);
    ASSERT_TRUE(holder) << server->error().toStdString();

    QProcess cli;
    cli.start(QStringLiteral(KTZRPN_CLI_PATH),
        {"--tcp", QString("127.0.0.1:%1").arg(other.tcpPort()), "--data-dir", dir.path(), "--database", url,
            "--json", "oscillograms", "copy"});
    find<QPushButton>("KTZRPNGetOscillogramsToDatabaseButton")->click();
    EXPECT_EQ(w.Form7->Label1->text(), "Закончено получение данных осциллограмм.");
    EXPECT_TRUE(dlg.shown.isEmpty()) << dlg.shown.value(0).text.toStdString();
    // The window's loop may have seen the process end already.
    if (cli.state() != QProcess::NotRunning) {
        ASSERT_TRUE(cli.waitForFinished(60000));
    }
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QJsonObject counts = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
    EXPECT_EQ(counts.value("device_count").toInt(), 6) << QJsonDocument(counts).toJson().toStdString();
    EXPECT_EQ(counts.value("stored").toInt() + counts.value("skipped").toInt(), 6);
    if (holder->state() != QProcess::NotRunning) {
        ASSERT_TRUE(holder->waitForFinished(60000));
    }
    EXPECT_EQ(holder->readAll().trimmed(), "2") << "both copies waited for the table at once";

    QSqlQuery q(w.ADOConnection1->database());
    ASSERT_TRUE(q.exec(w.ADOConnection1->sql(
        "select count(*), count(distinct KTZRPNOscDateTime), count(distinct KTZRPNOscNumber), "
        "min(KTZRPNOscNumber), max(KTZRPNOscNumber) from \"" +
        kTable + "\"")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(QStringList({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                  q.value(3).toString(), q.value(4).toString()}),
        QStringList({"6", "6", "6", "1", "6"}));
}

KTZRPN_ON_BOTH_DATABASES(OscillogramsWindowTest);
INSTANTIATE_TEST_SUITE_P(Server, OscillogramsBesideACli, ::testing::Values(DbBackend::Server), dbBackendName);

}  // namespace
