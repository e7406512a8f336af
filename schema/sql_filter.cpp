/*
 * Builds row filters from the journal views' condition fields and renders them as where-text with
 * numbered placeholders. buildFilter checks each condition with makeTerm against the whitelist,
 * the six signs and parseFilterNumber. On any refusal it returns an empty filter with the message.
 * whereText quotes each column and names the value of term i :<prefix>i, so it lines up with
 * values() by index.
 */
#include "schema/sql_filter.h"

#include "schema/journal_tables.h"

#include <QRegularExpression>

const QStringList &filterSigns()
{
    static const QStringList signs {"=", "<>", ">", "<", ">=", "<="};
    return signs;
}

// "-3" gives qlonglong -3, "2,5" gives double 2.5, ",5" gives 0.5 and "5." gives double 5.0. "1e3"
// and blanks inside are refused. A whole number too large for qlonglong fails toLongLong and comes
// back as a double.
QVariant parseFilterNumber(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch()) return QVariant();
    QString normal = t;
    normal.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!normal.contains(QLatin1Char('.'))) {
        bool ok = false;
        const qlonglong v = normal.toLongLong(&ok);
        if (ok) return QVariant(v);
    }
    bool ok = false;
    const double d = normal.toDouble(&ok);
    return ok ? QVariant(d) : QVariant();
}

// Terms a > 1 and b = 2 joined by "or" with prefix "__f" give (\"a\" > :__f0) or (\"b\" = :__f1).
// A single term ignores join.
QString SqlFilter::whereText(const QString &prefix) const
{
    QStringList parts;
    for (int i = 0; i < terms.size(); ++i)
        parts << QStringLiteral("(%1 %2 :%3%4)")
                     .arg(quoteIdentifier(terms[i].column), terms[i].sign, prefix)
                     .arg(i);
    return parts.join(QLatin1Char(' ') + join + QLatin1Char(' '));
}

namespace {

// The column, the sign and the value are checked in that order, and the first failure sets error
// and leaves term untouched.
bool makeTerm(const QStringList &allowed, const QString &column, const QString &sign, const QString &value,
    FilterTerm &term, QString &error)
{
    if (column.isEmpty() || !allowed.contains(column)) {
        error = QStringLiteral("Поле для выборки по условию не задано или недопустимо.");
        return false;
    }
    if (!filterSigns().contains(sign)) {
        error = QStringLiteral("Знак сравнения для выборки по условию не задан или недопустим.");
        return false;
    }
    const QVariant v = parseFilterNumber(value);
    if (!v.isValid()) {
        error = QStringLiteral("Значение для выборки по условию должно быть числом: \"%1\".").arg(value);
        return false;
    }
    term = {column, sign, v};
    return true;
}

}  // namespace

FilterBuildResult buildFilter(const QStringList &allowed, const QString &column1, const QString &sign1,
    const QString &value1, const QString &joinText, const QString &column2, const QString &sign2,
    const QString &value2)
{
    FilterBuildResult r;
    FilterTerm first;
    if (!makeTerm(allowed, column1, sign1, value1, first, r.error)) return r;
    r.filter.terms << first;
    // The join is trimmed and lower-cased, so " AND " is accepted. When the second condition
    // fails, the first term is cleared as well and ok stays false.
    const QString join = joinText.trimmed().toLower();
    if (!join.isEmpty()) {
        if (join != QLatin1String("and") && join != QLatin1String("or")) {
            r.error = QStringLiteral("Условие объединения должно быть \"and\" или \"or\".");
            r.filter = SqlFilter();
            return r;
        }
        FilterTerm second;
        if (!makeTerm(allowed, column2, sign2, value2, second, r.error)) {
            r.filter = SqlFilter();
            return r;
        }
        r.filter.terms << second;
        r.filter.join = join;
    }
    r.ok = true;
    return r;
}
