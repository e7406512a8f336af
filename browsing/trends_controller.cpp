#include "browsing/trends_controller.h"

#include "common/clock.h"
#include "database/database_connection.h"
#include "database/journal_queries.h"
#include "frame/workbench.h"
#include "modbus/request_engine.h"

#include <QTabWidget>
#include <QVBoxLayout>

TrendsController::TrendsController(Workbench &wb, QObject *parent) : QObject(parent), wb_(wb)
{
    measurements_ =
        addPage(Journal::Measurements, MainPage::ArchiveDB, "PageControl7", "ArchiveDBTrendSheet");
    switchings_ = addPage(Journal::Switchings, MainPage::SwitchDB, "PageControl1", "SwitchDBTrendSheet");
    if (JournalQueries *queries = wb_.journalQueries()) {
        connect(queries, &JournalQueries::detached, this, [this] {
            measurements_->detach();
            switchings_->detach();
        });
        connect(queries, &JournalQueries::journalDetached, this, [this](Journal journal) {
            if (journal == Journal::Measurements) measurements_->detach();
            if (journal == Journal::Switchings) switchings_->detach();
        });
        // A device selection: the period combos back to "За все время", as the grids' own.
        connect(queries, &JournalQueries::filtersReset, this, [this] {
            measurements_->resetPeriod();
            switchings_->resetPeriod();
        });
    }
}

TrendsController::~TrendsController() = default;

// The page's sub-page control holds the table and "Тренды"; whichever of the two pages is
// built first makes it, and the trend goes into its sheet "Тренды".
TrendPage *TrendsController::addPage(
    Journal journal, MainPage page, const char *subPages, const char *sheetName)
{
    QWidget *host = wb_.page(page);
    auto *tabs = host->findChild<QTabWidget *>(QLatin1String(subPages));
    if (!tabs) {
        tabs = new QTabWidget(host);
        tabs->setObjectName(QLatin1String(subPages));
        if (!host->layout()) new QVBoxLayout(host);
        host->layout()->addWidget(tabs);
    }
    auto *sheet = tabs->findChild<QWidget *>(QLatin1String(sheetName));
    if (!sheet) {
        sheet = new QWidget;
        sheet->setObjectName(QLatin1String(sheetName));
        tabs->addTab(sheet, QStringLiteral("Тренды"));
    }
    if (!sheet->layout()) new QVBoxLayout(sheet);
    TrendPage::Services services;
    services.query = [this, journal]() -> DataSet * {
        JournalQueries *queries = wb_.journalQueries();
        return queries ? &queries->query(journal) : nullptr;
    };
    services.database = [this]() -> DatabaseConnection * {
        DatabaseConnection *db = wb_.database();
        return db && db->isOpen() ? db : nullptr;
    };
    services.tableName = [this, journal] {
        JournalQueries *queries = wb_.journalQueries();
        return queries ? queries->tableNames().name(journal) : QString();
    };
    services.now = [this] { return wb_.clock().now(); };
    services.batchActive = [this] { return wb_.engine().batchOperationActive(); };
    services.error = [this](const QString &caption, const QString &text) {
        wb_.showMessage(caption, text, DialogIcon::Error);
    };
    auto *trend = new TrendPage(journal, services, sheet);
    sheet->layout()->addWidget(trend);
    // The trend's entry: every time its sheet becomes the shown one.
    connect(tabs, &QTabWidget::currentChanged, trend, [tabs, sheet, trend](int index) {
        if (tabs->widget(index) == sheet) trend->enter();
    });
    // The page chosen while "Тренды" is its active sub-page: the trend is entered the same way.
    if (auto *pages = wb_.mainWindow()->findChild<QTabWidget *>(QStringLiteral("PageControl")))
        connect(pages, &QTabWidget::currentChanged, trend, [this, page, tabs, sheet, trend](int index) {
            if (index == int(page) && tabs->currentWidget() == sheet && !wb_.engine().isClosing())
                trend->enter();
        });
    return trend;
}
