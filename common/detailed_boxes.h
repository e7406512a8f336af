#pragma once
// Boxes with a details text (advice, the whole story) shown on request beside their own text.
// A Dialogs that can show them also implements DetailedBoxes; on another the box keeps its
// text and the details are left out.
#include "common/dialogs.h"

class DetailedBoxes
{
public:
    virtual ~DetailedBoxes() = default;
    virtual DialogButton detailedMessage(const QString &caption, const QString &text, const QString &details,
        DialogIcon icon, const QList<DialogButton> &buttons) = 0;
};

// An error box of the process-wide Dialogs, its details behind the box's details button.
void errorWithDetails(const QString &caption, const QString &text, const QString &details);
