#pragma once

#include "db/SqlText.h"

// Narrows a statement to rows whose column holds the value anywhere:
// " AND <column> Like '%value%' ", followed by an ESCAPE clause only when the value holds one of
// the pattern's own characters.
inline SqlText& appendContains(SqlText& sql, const char* column, const QString& value) {
    bool needsEscapeClause = false;
    sql << " AND " << column << " Like '%";
    sql.likeEscaped(value, &needsEscapeClause) << "%' ";
    if (needsEscapeClause) sql << " ESCAPE '\\'";
    return sql;
}
