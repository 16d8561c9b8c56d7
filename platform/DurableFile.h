#pragma once

#include "AppError.h"
#include "WriteBack.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Why reading or writing a file failed, in the system's words, which are
// looked up only when asked for: a read ahead of the list runs while Qt sets
// the locale, and drops them.
struct FileFailure
{
    QString refusal; // words of our own, where the system has none
    int error = 0;

    QString Reason() const;
};

// The file's facts (its hash left out, not settled); none when it is not
// there. Throws FileFailure when it cannot be looked at.
std::optional<FileVersion> LookAtFile(const QString& path);

struct FileBytes
{
    QByteArray bytes;
    // With the bytes' hash; settled when its stamps were old enough when the
    // read began.
    FileVersion version;
};

// A regular file (or a link to one) of at most kAlarmFileMaxBytes, read whole;
// opening never waits for a writer. None when it is not there; FileFailure
// for anything else that keeps it from being read.
std::optional<FileBytes> ReadWholeFile(const QString& path);

// The same for a small file of the program's own (the settings, the
// snoozes): a regular file of at most maxBytes, read whole without waiting
// for a writer. Without followLinks a link there is refused (ELOOP), not
// followed. None when it is not there; FileFailure for anything else.
std::optional<QByteArray> ReadSmallFile(const QString& path, qint64 maxBytes,
                                        bool followLinks = true);

// bytes as the file at path, all or nothing and on disk before it returns: a
// temporary file beside it, flushed, renamed over it, and the folder flushed.
// The file a link leads to is the one replaced; its permissions are kept, and
// a new file is the user's alone (0600). A file the user may not write is
// refused. In a folder that takes no new file
// (EACCES, or EPERM when it is immutable) a file already there is rewritten
// in place, after a whole copy of the new bytes, with the old, went to
// copyPath (when one is given) the same atomic way; the copy is removed once
// the file is whole. Throws FileFailure, leaving no temporary file.
//
// The version returned is settled where the file system lets its time of
// modification be set: it is put just before the system's own stamp of the
// write, so that any later write, by anyone, shows in the facts.
FileVersion WriteFileDurably(const QString& path, const QByteArray& bytes,
                             const QString& copyPath = {});

// Removes the temporary files that saves of path (and of the file a link
// there leads to) left when they were killed before renaming them over it:
// files named as this program's saves name them, and nothing else. Only
// while no other copy may be saving path, or its save would fail. Without
// followLinks, a link at path is not followed there either.
void ClearCutShortSaves(const QString& path, bool followLinks = true);

// bytes as a file of the program's own state (the snoozes), all or nothing as
// WriteFileDurably writes, in a folder of the program's own made and kept the
// user's alone (see MakeOwnFolder). No link is followed: one at path is
// replaced, never written through. Throws FileFailure.
FileVersion WriteStateFile(const QString& path, const QByteArray& bytes);

// A copy left at copyPath means a save in place into path was cut short.
// When the file is still as that save left it (the old bytes, the new, or the
// new written part of the way over the old), the copy's new bytes are written
// into place; when another program changed it since, it stays as it is. The
// copy is then removed, unless it is another file's. Throws AppError naming
// the file as shown when the save cannot be finished.
void FinishCutShortSave(const QString& path, const QString& copyPath, const QString& shown);

// How a save of the program's own state (the settings, the snoozes) that
// failed reads to the user: the file, and why.
AppError StateSaveError(const QString& path, const QString& reason);
