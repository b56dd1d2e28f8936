#include "OneLineEdit.h"

#include "platform/OneLine.h"

#include <QLineEdit>
#include <QValidator>
#include <limits>

namespace {

// A validator may change the text it is given: each change of the edit comes out as one line,
// the cursor staying where it was.
class OneLineValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override {
        const QString line = OneLine::text(input);
        if (line != input) {
            pos = qMin(int(OneLine::text(input.left(pos)).size()), int(line.size()));
            input = line;
        }
        return Acceptable;
    }
};

} // namespace

namespace OneLine {

void keep(QLineEdit* edit) {
    edit->setValidator(new OneLineValidator(edit));
    edit->setMaxLength(std::numeric_limits<int>::max());
}

} // namespace OneLine
