#pragma once
// A file-open dialog component: title, filter, default extension, initial directory and the
// file chosen; run through the Dialogs seam.
#include <QString>

struct FileOpenDialog {
    QString Title;
    QString Filter;      // "Text (*.txt)|*.txt|All (*.*)|*.*"
    QString DefaultExt;  // added to a chosen name without extension that does not exist
    QString InitialDir;
    QString FileName;           // the full path chosen
    bool FileMustExist = true;  // false: a name for a file still to be created is taken too

    // False when cancelled; FileName is then left as it was.
    bool Execute();
};
