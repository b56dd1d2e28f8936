#pragma once

#include <QString>

// Whether a file may be loaded into the program as a part of it: a whole ELF shared object, owned
// by root or by the user, in a folder owned by one of them, neither writable by group or others (so
// no other local user can have put it there or changed it); on Windows a whole 64-bit DLL. Empty
// when it may; otherwise why not.
namespace ModuleFileCheck {

QString refusal(const QString& path);

// The ownership rule alone, for what the program takes its settings and data from: a file or folder
// owned by root or the user that neither group nor others may write. Empty when it holds or there is
// no such file; otherwise why not, beginning with what. Always empty on Windows, where the user's
// profile keeps other users out.
QString ownershipRefusal(const QString& path, const QString& what);

} // namespace ModuleFileCheck
