// The window and a collector sharing one server: while a collector holds the controller the
// window selects, its journal downloads wait and the status bar names the collector; once the
// collector lets go the initial poll completes and stores the journals.
#include "database/controller_claim.h"
#include "tests/devices/selection_fixture.h"
#include "tests/support/db_backends.h"

namespace {

constexpr quint32 kSerial = 12255440;

class CollectorClaimWindow : public SelectionTest
{
protected:
    SimChild sim;
};

TEST_F(CollectorClaimWindow, WaitsForTheCollectorNamingItThenCompletesTheInitialPoll)
{
    ASSERT_TRUE(newWorkingDatabase(DbBackend::Server, &databaseUrl));
    if (port == 0) port = SilentHosts::freePort();
    ASSERT_TRUE(startSim(sim,
        QStringLiteral(
            R"({"serial": %1, "tcp": "%2", "journals": {"measurements": 12, "events": 10, "switches": 6}})")
            .arg(kSerial)
            .arg(tcp(40))));
    // The collector: a session of its own on the server, holding the controller's lock.
    DatabaseConnection collector;
    ASSERT_TRUE(collector.openWorking(dir.path(), databaseUrl).ok);
    ASSERT_TRUE(ControllerClaim::nameSession(collector, u("collector C7")));
    auto held = std::make_unique<ControllerClaim>(collector, ControllerClaim::serialKey(kSerial));
    ASSERT_TRUE(held->taken());

    TForm1 &f = prepare(0, u("1-39,41-254"));
    QString seen;
    bool red = false;
    auto *watch = new QTimer(&f);
    watch->setInterval(5);
    QObject::connect(watch, &QTimer::timeout, &f, [&] {
        if (!f.statusText().contains(u("C7"))) return;
        seen = f.statusText();
        red = f.statusIsRed();
        // Seen for a while: the collector is done with the controller.
        QTimer::singleShot(600, &f, [&] { held.reset(); });
        watch->stop();
    });
    watch->start();
    survey();

    EXPECT_EQ(seen,
        u("Устройство КТЗ-РПН сейчас опрашивает сборщик «collector C7». Загрузка начнется, когда он "
          "закончит."));
    EXPECT_TRUE(red);
    EXPECT_EQ(held, nullptr) << "the poll ended before the collector let go";
    EXPECT_EQ(f.statusText(), st(SelectionTexts::kLoaded));
    EXPECT_EQ(rows(Journal::Measurements, kSerial), 12);
    EXPECT_EQ(rows(Journal::Events, kSerial), 10);
    EXPECT_EQ(rows(Journal::Switchings, kSerial), 6);
    EXPECT_TRUE(shownMessages().filter(u("Ошибка")).isEmpty()) << shownMessages().join('\n').toStdString();
}

}  // namespace
