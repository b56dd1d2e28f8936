#pragma once

#include <QString>
#include <QStringList>

// Whole-file operations on an SQLite database, each through a connection of its own, so they may
// run on any thread while the program's own connection stays open.
namespace SqliteFile {

// Empty when the file passes the engine's check (quick_check, or the full integrity_check when
// thorough); otherwise what the engine found. A missing file has nothing to check and passes.
QString check(const QString& path, bool thorough = false);

// The names among tables that the file lacks (without regard to case); all of them when it cannot
// be read.
QStringList missingTables(const QString& path, const QStringList& tables);

// A consistent copy through the engine's online backup, also while another connection writes. The
// copy is written beside the target and renamed into place, so the target is either the old file
// or the whole new copy. Empty on success; otherwise why it failed.
QString copy(const QString& source, const QString& target);

// Moves the file, with any journal that belongs to it, to keptAs, never over a file there; then puts
// a copy of replacement in its place. Empty on success; otherwise why it failed (the file is then
// where it was).
QString replace(const QString& path, const QString& replacement, const QString& keptAs);

} // namespace SqliteFile
