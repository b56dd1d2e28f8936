#pragma once

class QLineEdit;

namespace OneLine {

// The edit takes a line break as a blank and never cuts what is pasted: the name is stored as
// it stands, however long.
void keep(QLineEdit* edit);

} // namespace OneLine
