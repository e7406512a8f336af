// Buttons of the hidden debugging pages, three to a row.
#include "frame/debug_buttons.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPushButton>
#include <QWidget>

namespace {
const QString kGridName = QStringLiteral("DebugButtonGrid");
}  // namespace

QPushButton *addDebugButton(QWidget *debugPage, const char *objectName, const QString &caption)
{
    // The grid is found by objectName, so every later call on the same page reuses the one made on
    // the first call.
    auto *grid = debugPage->findChild<QGridLayout *>(kGridName);
    if (!grid) {
        grid = new QGridLayout;
        grid->setObjectName(kGridName);
        auto *box = qobject_cast<QBoxLayout *>(debugPage->layout());
        if (!box) box = new QVBoxLayout(debugPage);
        box->addLayout(grid);
    }
    auto *b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(objectName));
    const int n = grid->count();
    // The place comes from the item count: the fifth button (n = 4) goes to row 1, column 1.
    grid->addWidget(b, n / 3, n % 3);
    return b;
}
