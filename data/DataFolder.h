#pragma once

// The roster, the payments and their copies are for the desk's own user only.
namespace DataFolder {

// Narrows to the owner what an earlier version left readable to everyone: the per-user data folder,
// Log/ and Backup/, the database with its copies, the logs and the settings.
void narrowAtStart();

} // namespace DataFolder
