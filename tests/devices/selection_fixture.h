#pragma once
// The device selection on the main window: a real survey on the loopback mask (or a pty, or
// the database), then clicks on the tree. The initial poll's pauses are shortened.
#include "devices/device_selection_controller.h"
#include "devices/selection_texts.h"
#include "journals/journals_controller.h"
#include "journals/request_progress_window.h"
#include "tests/devices/survey_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSqlQuery>

class SelectionTest : public SurveyTest
{
protected:
    // The main window after showForm, with short pauses in the initial poll.
    TForm1 &prepare(
        int interfaceType, const QString &skipList = QStringLiteral("1-38"), const QString &pty = {})
    {
        TForm1 &f = showForm(interfaceType, skipList, pty);
        f.deviceSelection->setPollPauseScale(0.02);
        f.journals->setDisplayPauses(false);
        return f;
    }
    FrameProbe &probe() { return static_cast<FrameProbe &>(*form); }
    DeviceSelectionController &selection() { return *form->deviceSelection; }

    // A click on the station root (0) or on device node n.
    void click(int node)
    {
        QTreeWidgetItem *root = form->TreeView1->topLevelItem(0);
        ASSERT_NE(root, nullptr);
        QTreeWidgetItem *item = node == 0 ? root : root->child(node - 1);
        ASSERT_NE(item, nullptr);
        form->TreeView1->setCurrentItem(item);
        emit form->TreeView1->itemClicked(item, 0);
    }
    QString currentNode() const
    {
        QTreeWidgetItem *i = form->TreeView1->currentItem();
        return i ? i->text(0) : QString();
    }
    // Messages shown, as "caption: text".
    QStringList shownMessages() const
    {
        QStringList out;
        for (const auto &s : dlg.shown)
            if (s.kind == QLatin1String("message")) out << s.caption + QStringLiteral(": ") + s.text;
        return out;
    }
    int rows(Journal table, quint32 serial)
    {
        QSqlQuery q(form->database()->database());
        const QString name = DeviceTableNames::forSerial(serial).name(table);
        if (!q.exec(QStringLiteral("select count(*) from ") + quoteIdentifier(name)) || !q.next()) return -1;
        return q.value(0).toInt();
    }
    bool timersRunning() const
    {
        return form->Timer1->isActive() && form->Timer2->isActive() && form->TimerAlarmSignaling->isActive();
    }
    // Positions of the lines in the log after the first `from`; -1 for a line not there.
    QList<int> logPositions(const QString &from, const QStringList &lines) const
    {
        const QString log = logText();
        const int start = log.indexOf(from);
        QList<int> out;
        for (const QString &l : lines) out << (start < 0 ? -1 : log.indexOf(l, start));
        return out;
    }
    int selectedLogCount(const QString &title) const
    {
        return logText().count(u("Было выбрано устройство ") + title + QLatin1Char('.'));
    }
    // Runs `action` once, the first time Label1 of the progress window shows `label1`.
    void atLabel1(const QString &label1, std::function<void()> action)
    {
        auto *t = new QTimer(form.get());
        t->setInterval(1);
        QObject::connect(t, &QTimer::timeout, form.get(), [this, t, label1, action] {
            if (!form->Form7->isVisible() || form->Form7->Label1->text() != label1) return;
            t->stop();
            action();
        });
        t->start();
    }
    int simRequests(SimChild &s)
    {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("requests (\\d+)")).match(s.command(QStringLiteral("status")));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    QString editText(const char *name) const
    {
        auto *e = form->findChild<QLineEdit *>(QLatin1String(name));
        return e ? e->text() : QStringLiteral("<none>");
    }
    QCheckBox *continuousRepeat() const { return form->findChild<QCheckBox *>(u("ProgContinuousRepeat")); }
};

inline QString st(const char *s)
{
    return QString::fromUtf8(s);
}
