#pragma once

#include "WriteBack.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// time.dat on disk. Messages name the file by shownName, or by path when it is
// empty: the path opened may be one the user would not recognise (a folder
// reached through a descriptor).
class AlarmFile
{
public:
    // ansiCodec: the character set of a list without a mark (the locale's).
    // copyPath: where a save that has to rewrite the file in place first
    // keeps a whole copy of the new list (in a folder of the program's own,
    // one file per list); empty: such a save is not kept safe from a crash.
    explicit AlarmFile(QByteArray ansiCodec, QString copyPath = {});

    // A missing file is an empty list with the default WriteBack. Only a
    // regular file (or a link to one) of at most kAlarmFileMaxBytes is read,
    // and opening never waits for a writer. Any other failure throws AppError
    // "Cannot open file "<shownName>". <reason>"; the caller then holds
    // WriteBack::Unread() for the file, so its list is not saved over.
    //
    // A copy left at copyPath means a save in place was cut short. When the
    // file is still as that save left it (the old list, the new one, or the
    // new one written part of the way over the old), the load writes the copy
    // into place first. When another program has changed it since, its
    // change is newer than the unfinished save: the file is read as it is.
    // Either way the copy is then removed. So are the temporary files of
    // atomic saves killed before their rename: a load is only made while no
    // other copy may be saving the file.
    //
    // ahead: a read done earlier, whose decoding stands in for the load's own
    // when the bytes the load reads are those same bytes.
    LoadedList Load(const QString& path, const QString& shownName = {},
                    AheadRead* ahead = nullptr) const;

    // The bytes Load would read now and their decoding, for a later Load to
    // take. Nothing is shown or changed: none on any failure and for a file
    // that is not there, which the load then meets and reports itself.
    std::optional<AheadRead> ReadAhead(const QString& path) const;

    // Writes lines in writeBack's encoding, unless writeBack says the file is
    // to be kept and it is still there: then AppError "Cannot create file
    // "<shownName>". <why it is kept>". When writeBack has a version and the
    // file is no longer it, ListChangedError. Atomic where the folder allows:
    // written to a temporary file in the same folder, flushed and renamed over
    // path. In a folder that takes no new files (EACCES, or EPERM when it is
    // immutable) the existing file is rewritten in place and flushed, after a
    // whole copy of the new list went to copyPath the same atomic way. On
    // failure AppError "Cannot create file "<shownName>". <reason>" is thrown.
    // What is written is the caller's own list from then on: the result is
    // what the next save takes.
    WriteBack Save(const QString& path, const QStringList& lines, const WriteBack& writeBack,
                   const QString& shownName = {}) const;

    // Whether the file at path is no longer the one version describes (also
    // when it cannot be looked at). Told by the file's facts alone while they
    // can tell: for a version a save of this program's made, and for one whose
    // stamps were old enough when it was taken. Otherwise the bytes are read
    // and compared, until once that was done when the stamps had grown old
    // enough; after that, for the same version, the facts alone tell again.
    static bool Changed(const QString& path, const FileVersion& version);

private:
    QByteArray ansiCodec_;
    QString copyPath_;
};
