#pragma once
// The self-diagnosis window: the controller's and the drive sensors' faults of the last
// signalization read.
#include "livedata/signal_box_window.h"

class TForm12 : public SignalBoxWindow
{
    Q_OBJECT
public:
    explicit TForm12(QWidget *parent = nullptr);

    void setWords(int32_t selfDiagnosis1, int32_t selfDiagnosis2, const ControlConfig &config);

    void ClearData();
    void ClearFlagsData();
    void SetData();
    void ShowData() override;
    void FlashErrorCheckBoxClick() { ShowData(); }
    void ButtonOKClick() { okClicked(); }

protected:
    void FormShow() override;

private:
    int32_t selfDiagnosis1_ = 0;
    int32_t selfDiagnosis2_ = 0;
    ControlConfig config_;
};
