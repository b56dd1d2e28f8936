/*
 * Builds database errors and fills DbRows: each cell records its offset in the shared UTF-8 text,
 * with size -1 when null.
 */
#include "DbEngine.h"

EDatabaseError::EDatabaseError(const QString& message)
    : std::runtime_error(message.toStdString())
    , Message(message) {}

void DbRows::clear() {
    columns.clear();
    text.clear();
    cells.clear();
    rowCount = 0;
}

void DbRows::addCell(const char* utf8, int size, bool isNull) {
    cells.push_back({int(text.size()), isNull ? -1 : size});
    if (utf8) text.append(utf8, size_t(size));
}
