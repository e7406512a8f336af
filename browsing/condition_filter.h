#pragma once
// A selection by condition as the page's controls give it, turned into a row filter: the
// column from the caption table, the sign from the six, the join from "", "and", "or", the
// value checked against the column's type and bound as a parameter. What does not fit is a
// message for the user, never statement text.
#include "browsing/browse_journal.h"
#include "schema/sql_filter.h"

struct ConditionInput {
    QString caption1, sign1, value1;
    QString join;  // "" leaves the second condition out
    QString caption2, sign2, value2;
};

struct ConditionResult {
    bool ok = false;
    QString caption;  // of the message box when !ok
    QString error;
    SqlFilter filter;
};

ConditionResult buildCondition(Journal table, const ConditionInput &input);
