#pragma once
// What a journal download tells whoever shows it: the progress window's texts and bar, the
// elapsed time, the grid and count of the journal's page, pauses that let a text be read.
// The main window's progress window and the command line each implement it; every method
// does nothing by default. Either cancels the way the engine is cancelled everywhere,
// RequestEngine::requestBreak(): the request under way ends, the reading stops, what was read
// is stored; during storing it stops at the end of the batch.
#include <QString>

class JournalProgress
{
public:
    virtual ~JournalProgress() = default;

    // The progress window appears (only when neither QuietMode nor BatchOperationActive).
    virtual void open(const QString & /*caption*/, const QString & /*label1*/) { }
    virtual void close() { }
    virtual void setLabel1(const QString & /*text*/) { }
    virtual void setLabel3(const QString & /*text*/) { }
    // Records read (or looked at while storing) out of a total; total 0 hides the bar.
    virtual void setBar(int /*done*/, int /*total*/) { }
    virtual void setElapsed(qint64 /*seconds*/) { }
    // A wait that lets the user read a text (also not quiet).
    virtual void pause(int /*ms*/) { }

    // The journal's page: the count reported by the device, the grid emptied at the start
    // and filled from the records read at the end.
    virtual void deviceCount(int /*count*/) { }
    virtual void clearGrid() { }
    virtual void fillGrid() { }
    // Storing starts (views reading the table let go of it) and ends.
    virtual void storingStarted() { }
    virtual void storingFinished() { }
    // Each storing batch: records looked at so far of all.
    virtual void stored(int /*processed*/, int /*total*/) { }
};
