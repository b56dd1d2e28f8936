#pragma once

#include <QString>

// Whether a file may be loaded into the program as a part of it: a whole ELF shared object, owned
// by root or by the user, in a folder owned by one of them, neither writable by group or others (so
// no other local user can have put it there or changed it); on Windows a whole 64-bit DLL. Empty
// when it may; otherwise why not.
namespace ModuleFileCheck {

QString refusal(const QString& path);

} // namespace ModuleFileCheck
