#pragma once
// The three journal pages of the main window ("Журнал измерений", "Журнал переключений",
// "Журнал событий"): count, download time, "Обновить" and the grid of each; the downloads
// behind the progress window TForm7; the offer TForm5 when a page is opened and the device
// holds another number of records; the decoding box of the event grid's code column.
#include "journals/journal_download.h"
#include "schema/journal_schema.h"

#include <QObject>
#include <QPoint>

#include <memory>

class JournalGridModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TForm5;
class TForm7;
class Workbench;
enum class MainPage;

class JournalsController : public QObject
{
    Q_OBJECT
public:
    JournalsController(Workbench &wb, TForm7 &progressWindow, TForm5 &offerDialog, QObject *parent = nullptr);
    ~JournalsController() override;

    // ---- handlers under their names
    void KTZRPNArchiveRequestButtonClick();
    void KTZRPNEventJournalRequestButtonClick();
    void KTZRPNSwitchArchiveRequestButtonClick();
    void KTZRPNGetArchiveEventRecordsNumberButtonClick();
    void ClearArchiveRecordGrid();
    void ClearEventsRecordGrid();
    void ClearSwitchRecordGrid();
    // Cells as the string grid numbers them: (column, row), row 0 the title row.
    void KTZRPNEventRecordStringGridSelectCell(int column, int row);
    void KTZRPNEventRecordStringGridMouseMove(const QPoint &viewportPos);
    // The offer run when a journal page becomes the active page.
    void offerDownload(MainPage page);

    // The download of one journal (what the three buttons run); the result for callers such
    // as the initial poll and the data-file save.
    JournalDownloadResult download(Journal kind);

    // ---- state shared with other parts
    bool SwitchJournalLoading = false;
    int ArchiveRecordsOnDevice = -1, ArchiveRecordsOnTab = 0;
    int EventRecordsOnDevice = -1, EventRecordsOnTab = 0;
    int SwitchRecordsOnDevice = -1, SwitchRecordsOnTab = 0;

    // ---- controls (objectNames as the members)
    struct Page {
        QLineEdit *countEdit = nullptr;
        QLabel *timeLabel = nullptr;
        QPushButton *requestButton = nullptr;
        QTableView *grid = nullptr;
        JournalGridModel *model = nullptr;
    };
    const Page &pageOf(Journal kind) const { return pages_[int(kind) - 1]; }

    // The waits that let a text be read ("wait 1000 ms"); tests switch them off.
    void setDisplayPauses(bool on) { pauses_ = on; }
    // Rows per storing transaction.
    void setStoreBatch(int rows) { storeBatch_ = rows; }

signals:
    // Views of the journal's table let go of it before storing and may read it again after.
    void journalStoring(Journal kind);
    void journalStored(Journal kind);

private:
    class WindowProgress;
    void buildPage(Journal kind);
    void onPageChanged(int index);
    void showCount(Journal kind, int count);
    void pause(int ms);

    Workbench &wb_;
    TForm7 &form7_;
    TForm5 &form5_;
    Page pages_[3];
    bool pauses_ = true;
    int storeBatch_ = kDefaultStoreBatch;
};
