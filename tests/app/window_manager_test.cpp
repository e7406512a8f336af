// The program's windows under a real window manager (openbox on a private Xvfb display): every
// box of the first survey stands on top of the survey's progress window, transient for it, and
// is answered by a click where a user would click; the windows carry the class and the icon of
// their menu entry.
#include "common/qt_dialogs.h"
#include "tests/app/x_session.h"
#include "tests/devices/survey_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

constexpr int kShowTimeoutMs = 5000;     // until the window manager has the window in its list
constexpr int kSettleMs = 300;           // after which a listed window has its place
constexpr int kAnswerTimeoutMs = 10000;  // until a clicked box has gone
constexpr int kClickAgainMs = 2000;

#define SKIP_WITHOUT_X_TOOLS()                                                                               \
    do {                                                                                                     \
        const QStringList missing = XSession::missingTools();                                                \
        if (!missing.isEmpty())                                                                              \
            GTEST_SKIP() << "needs " << missing.join(QStringLiteral(", ")).toStdString()                     \
                         << " (scripts/setup.sh installs xvfb, openbox, x11-utils and xdotool)";             \
    } while (false)

// ---- the outer cases: a display and a window manager, then the program on it

TEST(WindowManager, FirstSurveyBoxesAreOnTopAndAnsweredByClicks)
{
    SKIP_WITHOUT_X_TOOLS();
    XSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    QProcess child;
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("KTZRPN_X_SESSION_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=InXSession.FirstSurveyBoxesAreOnTopAndAnsweredByClicks")});
    const bool finished = child.waitForFinished(180000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (!finished) child.kill();
    EXPECT_TRUE(finished);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

QString startupWmClass(const QString &desktopFile)
{
    QSettings entry(desktopFile, QSettings::IniFormat);
    return entry.value(QStringLiteral("Desktop Entry/StartupWMClass")).toString();
}

TEST(WindowManager, WindowsCarryTheClassAndIconOfTheirMenuEntry)
{
    SKIP_WITHOUT_X_TOOLS();
    XSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    struct Case {
        const char *program, *desktopFile;
    };
    const Case cases[] = {{ORB_KTZRPN_PATH, "orb-ktzrpn.desktop"}, {BURNIX_PATH, "burnix.desktop"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desktopFile);
        const QString wmClass =
            startupWmClass(QStringLiteral(KTZRPN_SOURCE_DIR "/packaging/") + c.desktopFile);
        ASSERT_FALSE(wmClass.isEmpty()) << "the menu entry names the windows' class";
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = x.environment();
        env.insert(QStringLiteral("ORB_KTZRPN_HOME"), home.path());
        env.insert(QStringLiteral("ORB_KTZRPN_ADMIN"), QStringLiteral("1"));
        env.insert(QStringLiteral("BURNIX_HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("HOME"), home.path());
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QString::fromUtf8(c.program), QStringList());
        ASSERT_TRUE(program.waitForStarted());

        // The first window of the program the window manager lists.
        quint64 window = 0;
        QString classes;
        QElapsedTimer t;
        t.start();
        while (window == 0 && t.elapsed() < 30000) {
            for (quint64 id : x.stacking()) {
                const auto value = x.property(id, QStringLiteral("WM_CLASS"));
                if (value && value->contains(QLatin1Char('"') + wmClass + QLatin1Char('"'))) {
                    window = id;
                    classes = *value;
                }
            }
            if (window == 0) QThread::msleep(100);
        }
        ASSERT_NE(window, 0u) << "no window of class " << wmClass.toStdString();
        // WM_CLASS holds the instance, then the class the launcher matches.
        EXPECT_TRUE(classes.endsWith(QLatin1Char('"') + wmClass + QLatin1Char('"'))) << classes.toStdString();
        const auto icon = x.property(window, QStringLiteral("_NET_WM_ICON"));
        EXPECT_TRUE(icon.has_value()) << "the window has an icon";
        program.terminate();
        if (!program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
}

// ---- inside the child on that display

// Real boxes and file dialogs for one test, the scripted ones again afterwards.
class RealDialogs
{
public:
    explicit RealDialogs(QWidget *mainWindow) : dialogs_(mainWindow), previous_(&dialogs())
    {
        setDialogs(&dialogs_);
    }
    ~RealDialogs() { setDialogs(previous_); }

private:
    QtDialogs dialogs_;
    Dialogs *previous_;
};

// A user at the screen: once the window manager lists a modal window, notes whether it is the
// top one and what it stands over, then clicks its default button where a user would.
class UserAtTheScreen : public QObject
{
public:
    struct Seen {
        QString caption, text;
        bool onTop = false;
        quint64 over = 0;           // the window it is transient for
        quint64 progressShown = 0;  // the survey's progress window when it was shown, or 0
        bool answered = false;
    };

    UserAtTheScreen(const XSession &x, QWidget *progress) : x_(x), progress_(progress)
    {
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, &UserAtTheScreen::look);
        timer_.start();
    }

    QList<Seen> seen;

private:
    void look()
    {
        QWidget *w = QApplication::activeModalWidget();
        // A box lives on the stack: the next one may have the same address, so a box is known
        // gone by its destruction, not by its address.
        if (w != current_ || currentGone_) {
            // The one clicked before has gone: the click answered it.
            if (clicked_ && !forced_ && !seen.isEmpty()) seen.last().answered = true;
            current_ = w;
            currentGone_ = false;
            if (w) connect(w, &QObject::destroyed, this, [this] { currentGone_ = true; });
            clicked_ = forced_ = noted_ = false;
            since_.start();
        }
        if (!w || !w->isVisible()) return;
        const quint64 id = w->winId();
        if (!noted_) {
            const QList<quint64> stack = x_.stacking();
            // Listed, drawn and placed: the window manager moves a window after mapping it.
            const bool ready = stack.contains(id) && w->windowHandle() && w->windowHandle()->isExposed() &&
                since_.elapsed() > kSettleMs;
            if (!ready && since_.elapsed() < kShowTimeoutMs) return;
            Seen s;
            s.caption = w->windowTitle();
            if (auto *box = qobject_cast<QMessageBox *>(w)) s.text = box->text();
            s.onTop = !stack.isEmpty() && stack.last() == id;
            s.over = x_.transientFor(id);
            s.progressShown = progress_->isVisible() ? progress_->winId() : 0;
            seen << s;
            noted_ = true;
            since_.start();
        }
        if (forced_) return;
        if (since_.elapsed() > kAnswerTimeoutMs) {
            // The clicks did not reach it: ended here so that the test reports instead of hanging.
            forced_ = true;
            if (auto *d = qobject_cast<QDialog *>(w)) d->done(QMessageBox::Ok);
            return;
        }
        // A user clicks again when the first click seems lost.
        if (clicked_ && lastClick_.elapsed() < kClickAgainMs) return;
        auto *box = qobject_cast<QMessageBox *>(w);
        QAbstractButton *target = !box ? nullptr
            : box->defaultButton()     ? box->defaultButton()
                                       : box->buttons().value(0);
        if (!target) return;
        const QPoint p = target->mapToGlobal(target->rect().center());
        x_.click(p.x(), p.y());
        clicked_ = true;
        lastClick_.start();
    }

    const XSession &x_;
    QWidget *progress_;
    QTimer timer_;
    const QWidget *current_ = nullptr;
    bool currentGone_ = false;
    QElapsedTimer since_;
    QElapsedTimer lastClick_;
    bool noted_ = false, clicked_ = false, forced_ = false;
};

class InXSession : public SurveyTest
{
protected:
    SimChild sim;
};

TEST_F(InXSession, FirstSurveyBoxesAreOnTopAndAnsweredByClicks)
{
    port = SilentHosts::freePort();
    ASSERT_TRUE(startSim(sim, QStringLiteral(R"({"serial": 12255440, "tcp": "%1"})").arg(tcp(40))));
    TForm1 &f = showForm(0, u("1-39,41-254"));
    // The waits of the settings' defaults: the configuration read must not fail on a busy machine.
    f.state.settings.RespondWaitingTimeout = AppSettings().RespondWaitingTimeout;
    f.state.settings.NumberOfTryouts = AppSettings().NumberOfTryouts;
    f.applySettings();
    RealDialogs real(&f);
    XSession x;
    UserAtTheScreen user(x, f.Form8);
    // The main window on the screen (a device count already known keeps the start window away),
    // then the survey as "Обновить список" starts it.
    f.state.DeviceCount = 0;
    f.show();
    survey();
    const QStringList survey = {
        u("Отсутствие записи об этом устройстве"), u("Сделана запись об этом устройстве"), u("Информация")};
    QElapsedTimer t;
    t.start();
    // The summary box ends the survey's boxes.
    const auto summarySeen = [&] {
        for (const auto &s : user.seen)
            if (s.caption == survey.last()) return true;
        return false;
    };
    while (!(summarySeen() && !QApplication::activeModalWidget() && !f.Form8->isVisible()) &&
        t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // The user's next look notes the last box gone.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    ASSERT_FALSE(user.seen.isEmpty());
    QStringList captions;
    for (const auto &s : user.seen) {
        captions << s.caption;
        SCOPED_TRACE((s.caption + u(": ") + s.text).toStdString());
        EXPECT_TRUE(s.onTop);
        EXPECT_TRUE(s.answered) << "answered by the click";
        // A box over the progress window stands over it, not over the disabled main window.
        if (s.progressShown != 0) {
            EXPECT_EQ(s.over, s.progressShown);
        }
    }
    for (const QString &c : survey) EXPECT_TRUE(captions.contains(c)) << c.toStdString();
    EXPECT_EQ(f.state.DeviceCount, 1);
}

}  // namespace
