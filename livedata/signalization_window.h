#pragma once
// The signalization window: the warning and alarm bits of the last signalization read, one
// check box per condition and drive, disabled where the configuration or a sensor fault
// makes the bit meaningless.
#include "livedata/signal_box_window.h"

class TForm13 : public SignalBoxWindow
{
    Q_OBJECT
public:
    explicit TForm13(QWidget *parent = nullptr);

    // The words of the last read and the configuration, handed over before the window shows.
    void setWords(const SignalizationData &words, const ControlConfig &config);

    void ClearData();
    void ClearFlagsData();
    void SetData();
    void ShowData() override;
    void VIVEDSignalChecked() { ShowData(); }
    void VIVEDSignalizationParamsOKButtonClick() { okClicked(); }

    QLabel *rowLabel(const QString &name) const { return rowLabels_.value(name); }

protected:
    void FormShow() override;

private:
    QWidget *buildDriveRows(const SignalRow *rows, int count, const QString &title);

    SignalizationData words_;
    ControlConfig config_;
    QHash<QString, QLabel *> rowLabels_;
};
