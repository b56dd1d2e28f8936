#pragma once

#include "db/SqlText.h"

// Narrows a statement to rows whose column holds the value anywhere:
// " AND <column> Like <'%value%'> ESCAPE <'\'> ", the value's own pattern characters escaped.
inline SqlText& appendContains(SqlText& sql, const char* column, const QString& value) {
    sql << " AND " << column << " Like ";
    return sql.like(QLatin1Char('%') + SqlText::likeLiteral(value) + QLatin1Char('%')) << " ";
}
