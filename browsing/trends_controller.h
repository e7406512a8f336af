#pragma once
// The trend diagrams of the database pages "БД измерений" and "БД переключений": one
// TrendPage on the sub-page "Тренды" of each, drawn from the journal's query. Owned by the
// main window; the handlers keep their names and act on their trend.
#include "browsing/trend_page.h"
#include "frame/main_page.h"

#include <QObject>

class QTabWidget;
class Workbench;

class TrendsController : public QObject
{
    Q_OBJECT
public:
    explicit TrendsController(Workbench &wb, QObject *parent = nullptr);
    ~TrendsController() override;

    TrendPage *measurements() const { return measurements_; }
    TrendPage *switchings() const { return switchings_; }

    void KTZRPNDiagramsChooseComboBoxChange() { measurements_->draw(); }
    void KTZRPNSwitchDiagramsChooseComboBoxChange() { switchings_->draw(); }
    void ResetArchiveTrendButtons() { measurements_->resetButtons(); }
    void ResetSwitchTrendButtons() { switchings_->resetButtons(); }

private:
    TrendPage *addPage(Journal journal, MainPage page, const char *subPages, const char *sheet);

    Workbench &wb_;
    TrendPage *measurements_ = nullptr;
    TrendPage *switchings_ = nullptr;
};
