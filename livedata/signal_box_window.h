#pragma once
// What the signalization and self-diagnosis windows share: named check boxes that keep the
// state computed for them (a click does not change them), and the close that tells the
// window manager's close from Escape and OK.
#include "config/config_records.h"
#include "devicedata/records.h"
#include "livedata/signalization_view.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QLabel;

class SignalBoxWindow : public QDialog
{
    Q_OBJECT
public:
    explicit SignalBoxWindow(QWidget *parent);

    // Closed by the window manager's close command (not by Escape or OK) at its last showing.
    bool closedBySystemCommand() const { return systemClose_; }
    QCheckBox *checkBox(const QString &name) const { return boxes_.value(name); }
    // The state each box was given at the last ShowData.
    const QVector<BoxState> &boxStates() const { return states_; }

    // Does nothing: the configuration comes from the device.
    void ImitateConfigData() { }
    void SetCheckBoxEnabled(QCheckBox *box);
    void SetCheckBoxDisabled(QCheckBox *box);
    void SetCheckBoxWithFlagAndColor(QCheckBox *box, bool flag, const QColor &colour, QLabel *rowLabel);

protected:
    // A new showing: forget how the last one ended.
    void resetClose() { systemClose_ = ownClose_ = false; }
    QCheckBox *addBox(const QString &name, const QString &caption, QWidget *parent);
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    virtual void FormShow() = 0;
    // Shows the stored states again (undoes a click).
    virtual void ShowData() = 0;
    void okClicked();

    QHash<QString, QCheckBox *> boxes_;
    QVector<BoxState> states_;

private:
    bool systemClose_ = false;
    bool ownClose_ = false;
};
