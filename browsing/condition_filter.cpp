/*
 * Turns the condition controls' captions, signs and values into a SqlFilter. buildFilter gets the
 * journal's filter columns as the allowed list, and does the general checks. Each resulting term
 * on an INT column must then hold a 32-bit whole number. On any failure the result keeps the
 * input-error caption and a message, and no filter.
 */
#include "browsing/condition_filter.h"

#include <limits>

namespace {

// A column missing from the journal description counts as Memo, so it escapes the INT check.
ColumnType typeOf(Journal table, const QString &column)
{
    for (const JournalField &c : journalDescription(table).fields)
        if (c.column == column) return c.type;
    return ColumnType::Memo;
}

// An INT column takes a whole number of 32 bits; anything else would compare in a way the
// user did not ask for.
bool fitsInt(const QVariant &v)
{
    // A value not already held as a qlonglong fails before the range test; 3000000000 is a
    // qlonglong but fails the range.
    if (v.typeId() != QMetaType::LongLong) return false;
    const qlonglong n = v.toLongLong();
    return n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max();
}

}  // namespace

ConditionResult buildCondition(Journal table, const ConditionInput &in)
{
    ConditionResult r;
    r.caption = QStringLiteral("Ошибка ввода данных");
    QStringList allowed;
    for (const FilterField &f : filterFields(table)) allowed << f.column;
    const FilterBuildResult b = buildFilter(allowed, filterColumn(table, in.caption1), in.sign1, in.value1,
        in.join, filterColumn(table, in.caption2), in.sign2, in.value2);
    if (!b.ok) {
        r.error = b.error;
        return r;
    }
    // Term i is reported under the i-th control's caption; with an empty join there is one term,
    // so only caption1 can appear.
    const QString captions[2] = {in.caption1, in.caption2};
    for (int i = 0; i < b.filter.terms.size(); ++i) {
        const FilterTerm &t = b.filter.terms[i];
        if (typeOf(table, t.column) == ColumnType::Int && !fitsInt(t.value)) {
            r.error = QStringLiteral("В качестве значения поля \"%1\" должно быть задано целое число!")
                          .arg(captions[i]);
            return r;
        }
    }
    r.ok = true;
    // The caption only means something when ok is false, so success leaves it empty.
    r.caption.clear();
    r.filter = b.filter;
    return r;
}
