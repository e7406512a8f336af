#pragma once
// Runs one transfer on its own thread. Everything the window must do (gauge, messages,
// follow-up timers) reaches the window thread through queued signals: the progress while
// it runs, QThread::finished at its end, after which result() is valid.
#include "programmer/transfer.h"

#include <QThread>

#include <atomic>

class ProgrammerWorker : public QThread
{
    Q_OBJECT
public:
    ProgrammerWorker(HidDevice &device, const TransferJob &job, QObject *parent = nullptr);
    ~ProgrammerWorker() override;

    const TransferJob &job() const { return job_; }
    TransferResult result() const { return result_; }
    // Asks the transfer to stop at its next step (each step waits at most one read time-out).
    void requestStop() { stop_ = true; }

signals:
    void progressChanged(int percent);

protected:
    void run() override;

private:
    HidDevice &device_;
    TransferJob job_;
    TransferResult result_;
    std::atomic<bool> stop_ {false};
};
