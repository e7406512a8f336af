#pragma once
// The command line's face of a journal download (journals/download_run.h): its progress on
// standard error and the words of a download that did not complete, for download and for
// datafile save.
#include "common/cli_output.h"
#include "journals/download_run.h"
#include "journals/journal_progress.h"

#include <functional>
#include <memory>

// Progress on standard error: a bar redrawn in place on a terminal, lines when asked for
// (--progress) elsewhere, nothing with -q.
class CliJournalProgress
{
public:
    CliJournalProgress(const CliOutput &out, bool asked);
    ~CliJournalProgress();
    JournalProgress &progress();

private:
    std::unique_ptr<JournalProgress> bar_;
    std::unique_ptr<JournalProgress> quiet_;
    bool shown_;
};

// Reports a run the database kept from ending after Ctrl-C.
std::function<void()> abandonedDownload(const CliOutput &out);

// The failure kind and the words of a download that did not complete.
struct DownloadStop {
    QString kind;
    QString message;
};
DownloadStop downloadStop(const JournalDownloadResult &res);
