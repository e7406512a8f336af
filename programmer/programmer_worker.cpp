/*
 * Runs one Transfer on a QThread and keeps its result once run returns.
 */
#include "programmer/programmer_worker.h"

ProgrammerWorker::ProgrammerWorker(HidDevice &device, const TransferJob &job, QObject *parent)
    : QThread(parent), device_(device), job_(job)
{
    setObjectName(QStringLiteral("ProgrammerWorker"));
}

ProgrammerWorker::~ProgrammerWorker()
{
    // The stop flag shortens any running transfer, and wait joins before device_ and job_ go away.
    requestStop();
    wait();
}

void ProgrammerWorker::run()
{
    Transfer transfer(device_, job_);
    result_ = transfer.run(stop_, [this](int percent) { emit progressChanged(percent); });
}
