#pragma once

#include <QString>

// Names are one line: line breaks in what is typed or pasted become blanks.
namespace OneLine {

// "a\nb", "a\r\nb" and "a\u2028b" all give "a b".
QString text(const QString& aText);

} // namespace OneLine
