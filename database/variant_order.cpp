#include "database/variant_order.h"

bool lessVariant(const QVariant &a, const QVariant &b)
{
    const bool an = a.isNull(), bn = b.isNull();
    // Two nulls give false both ways, so they sort together, yet equalVariant still treats them as
    // unequal.
    if (an || bn) return an && !bn;
    const bool aText = a.typeId() == QMetaType::QString, bText = b.typeId() == QMetaType::QString;
    if (!aText && !bText) return a.toDouble() < b.toDouble();
    if (aText != bText) return !aText;  // numbers before texts
    return a.toString() < b.toString();
}

bool equalVariant(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull()) return false;
    return a == b || (!lessVariant(a, b) && !lessVariant(b, a));
}
