#pragma once

#include "Product.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// The program's folder in the user's state folder ($XDG_STATE_HOME, else
// ~/.local/state): what it keeps between runs that is not the user's data.
// Inline, as what follows: the one-copy guard, built apart from the rest of
// the platform layer, keeps its lock there too.
inline QString StateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG base directories must be absolute paths; anything else is ignored.
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + u'/' + Product::Name();
}

// Makes folder and whatever is missing on the way to it, each new one for the
// user alone (0700), as the XDG base directories ask; a folder already there
// keeps its mode. False, errno set, when it cannot be made.
inline bool MakeFolders(const QString& folder)
{
    const QByteArray name = QFile::encodeName(QDir::cleanPath(folder));
    for (qsizetype end = 1; end <= name.size(); ++end) {
        if ((end == name.size() || name[end] == '/') &&
            ::mkdir(name.left(end).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// A folder of the program's own (its state, its lock), made as MakeFolders
// makes it and kept the user's alone: one an older copy made readable by all
// is made 0700. False, errno set, when it cannot be made or belongs to
// someone else, who could then reach what is kept there.
inline bool MakeOwnFolder(const QString& folder)
{
    if (!MakeFolders(folder))
        return false;
    const QByteArray name = QFile::encodeName(QDir::cleanPath(folder));
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0)
        return false;
    if (info.st_uid != ::geteuid()) {
        errno = EPERM;
        return false;
    }
    return (info.st_mode & 077) == 0 || ::chmod(name.constData(), 0700) == 0;
}

// A file there that belongs to one list (the list's path hashed into its
// name), so that copies running on different lists keep theirs apart.
QString StateFileFor(const QString& listPath, const QString& kind,
                     const QString& suffix = QStringLiteral(".json"));

// What tells this boot of the machine from the next; empty where unknown.
QString BootId();
