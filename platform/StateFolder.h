#pragma once

#include <QString>

// The program's folder in the user's state folder ($XDG_STATE_HOME, else
// ~/.local/state): what it keeps between runs that is not the user's data.
QString StateFolder();

// A file there that belongs to one list (the list's path hashed into its
// name), so that copies running on different lists keep theirs apart.
QString StateFileFor(const QString& listPath, const QString& kind,
                     const QString& suffix = QStringLiteral(".json"));

// What tells this boot of the machine from the next; empty where unknown.
QString BootId();
