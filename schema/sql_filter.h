#pragma once
// Row filters of the journal views. A condition is made of a column taken from a whitelist,
// one of six comparison signs and a number bound as a parameter; two conditions are joined
// by "and" or "or". Nothing typed by the user ever becomes statement text.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

struct FilterTerm {
    QString column;  // one of the whitelisted column names
    QString sign;    // "=", "<>", ">", "<", ">=", "<="
    QVariant value;  // a number (qlonglong or double)
};

struct SqlFilter {
    QVector<FilterTerm> terms;  // one or two
    QString join;               // "and" or "or" between two terms

    bool isEmpty() const { return terms.isEmpty(); }
    // "(\"col\" = :f0) and (\"col2\" > :f1)" with placeholders :<prefix>0, :<prefix>1.
    QString whereText(const QString &placeholderPrefix) const;
    // Values in placeholder order.
    QVariantList values() const
    {
        QVariantList v;
        for (const auto &t : terms) v << t.value;
        return v;
    }
};

struct FilterBuildResult {
    bool ok = false;
    QString error;  // Russian text for the user when !ok
    SqlFilter filter;
};

// The six comparison signs the condition combos offer.
const QStringList &filterSigns();

// A number typed into a condition value: optional sign, digits, "." or "," as the decimal
// separator; integers stay integers. Empty QVariant when the text is not a number.
QVariant parseFilterNumber(const QString &text);

// Builds a filter of one condition, or two when joinText is not empty. allowedColumns is
// the whitelist (exact names); an empty or unknown column, a sign outside the six, a join
// other than "and"/"or" (any letter case, blanks ignored) or a value that is not a number
// is refused with a message.
FilterBuildResult buildFilter(const QStringList &allowedColumns, const QString &column1, const QString &sign1,
    const QString &value1, const QString &joinText = QString(), const QString &column2 = QString(),
    const QString &sign2 = QString(), const QString &value2 = QString());
