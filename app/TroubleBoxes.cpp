#include "TroubleBoxes.h"

#include "data/uDataBase.h"
#include "dialogs/MessageBoxes.h"

namespace TroubleBoxes {

// Reported on the window thread, the box opens at once, as the database's own box did; reported
// from elsewhere, it waits for the window thread.
void showTroublesOf(TdmDataBase* aDatabase) {
    QObject::connect(aDatabase, &TdmDataBase::Trouble, aDatabase,
                     [](const QString& aText) { MessageBoxes::notice(aText); });
}

} // namespace TroubleBoxes
