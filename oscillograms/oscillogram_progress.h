#pragma once
// What an oscillogram operation tells whoever shows it: the count and the loaded
// oscillogram's stamp (the edits of the device page), the clearing of the page, and the
// bulk copy's window. The main window and the command line each implement it; every method
// does nothing by default. Either cancels through RequestEngine::requestBreak().
#include <QString>

class OscillogramProgress
{
public:
    virtual ~OscillogramProgress() = default;

    // The device page: the count edit, the loaded stamp's edit (empty: nothing loaded), and
    // the clearing of grid, chart and both edits.
    virtual void countShown(int /*count*/) { }
    virtual void loadedStamp(const QString & /*text*/) { }
    virtual void cleared() { }
    // A packet arrived (0..19).
    virtual void packetRead(int /*n*/) { }

    // The bulk copy's request window.
    virtual void open(const QString & /*caption*/, const QString & /*label1*/) { }
    virtual void close() { }
    virtual void setLabel1(const QString & /*text*/) { }
    virtual void setLabel3(const QString & /*text*/) { }
    virtual void pause(int /*ms*/) { }
};
