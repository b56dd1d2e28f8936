#pragma once

#include <QString>

// The permissions of the files in the data folder (ProgramDir chooses the folder): the roster, the
// payments and their copies are for the desk's own user only, and the program starts only on files
// no other user could have written.
namespace DataPermissions {

// Narrows to the owner what an earlier version left readable to everyone: the per-user data folder,
// Log/ and Backup/, the database with its copies, the logs and the settings.
void narrowAtStart();

// Why the program must not start on its data folder: it could not be made, or the folder, Timer.ini or
// Timer.mdb could have been written or swapped by another user (the rule modules are loaded by). Names the
// file and what to do; empty when all may be used.
QString refusal();

} // namespace DataPermissions
