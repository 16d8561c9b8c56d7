#pragma once

#include "AlarmText.h"
#include "AppError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The most a time.dat may hold; a larger file is not read (and not replaced).
inline constexpr qint64 kAlarmFileMaxBytes = qint64(64) * 1024 * 1024;

// Which file, and which bytes, a load read or a save wrote: enough to tell
// that another program has written the file since.
struct FileVersion
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    // Of the bytes; a write within the file system's timestamp tick, of the
    // same length, changes only this.
    size_t hash = 0;

    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// What a load found out that a save over the same file has to honour: the
// form to write the lines back in, and whether the file may be replaced at
// all. A save takes it from the load, so a refusal is never a surprise.
struct WriteBack
{
    // The default is a new list: the locale's set, and whatever is there may
    // be replaced.
    TextEncoding encoding = TextEncoding::Ansi;
    // Why the file must be left as it is while it is there: it could not be
    // read, or not whole and exactly, and writing over it would lose its list.
    std::optional<QString> keep;
    // The file as the last load or save left it: a save replaces that one
    // only. None: whatever is there.
    std::optional<FileVersion> version;

    // For a file that exists but could not be loaded (the load threw), and
    // for one no load has read yet.
    static WriteBack Unread();

    friend bool operator==(const WriteBack&, const WriteBack&) = default;
};

struct LoadedList
{
    QStringList lines;
    WriteBack writeBack;
};

// A file's bytes and their decoding, read before the load proper (on another
// thread, while the window is being made). The load takes the decoding only
// for the same bytes in the same character set, and says so in taken.
struct AheadRead
{
    QByteArray bytes;
    QByteArray ansiCodec;
    DecodedText decoded;
    bool taken = false;
};

// A save refused because the file is no longer the one read or written last:
// another program wrote it, and its lines would be lost.
class ListChangedError : public AppError
{
public:
    using AppError::AppError;
};

// What a save in place keeps at the copy path while it rewrites oldBytes at
// target (a path as the system names it) into newBytes.
QByteArray InPlaceSaveCopy(const QByteArray& target, const QByteArray& newBytes,
                           const QByteArray& oldBytes);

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
    // Either way the copy is then removed.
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
    // when it cannot be looked at).
    static bool Changed(const QString& path, const FileVersion& version);

private:
    void FinishCutShortSave(const QString& path, const QString& shown) const;

    QByteArray ansiCodec_;
    QString copyPath_;
};
