#pragma once

#include <QString>

class QLineEdit;

// Names are one line: line breaks in what is typed or pasted become blanks.
namespace OneLine {

// "a\nb", "a\r\nb" and "a\u2028b" all give "a b".
QString text(const QString& aText);

// The edit takes a line break as a blank and never cuts what is pasted: the name is stored as
// it stands, however long.
void keep(QLineEdit* edit);

} // namespace OneLine
