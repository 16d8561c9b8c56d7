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
    // The system's own stamp of the last change to the file or its facts; no
    // program can set it back, as one can the time of modification.
    qint64 changedNs = 0;
    // Of the bytes; a write within the file system's timestamp tick, of the
    // same length, changes only this.
    size_t hash = 0;
    // Whether the facts above alone tell any later write: the file's stamps
    // are older than any a write can get from now on. A version that is not
    // is looked at by its bytes.
    bool settled = false;

    // The same file and bytes; how far that can be told without them is no
    // part of it.
    friend bool operator==(const FileVersion& a, const FileVersion& b)
    {
        return SameFacts(a, b) && a.hash == b.hash;
    }
    // Everything but the bytes.
    static bool SameFacts(const FileVersion& a, const FileVersion& b)
    {
        return a.exists == b.exists && a.device == b.device && a.inode == b.inode &&
               a.size == b.size && a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs;
    }
};

// How far a file system may round a stamp down, with room to spare: a file
// whose stamps are older than this at a moment gets a later one from any
// write after it, on any file system.
inline constexpr qint64 kStampSettleNs = qint64(3) * 1'000'000'000;

// Whether facts (a file's, as looked at) that were already there at nowNs,
// on the wall clock, are old enough to be settled from then on.
bool SettledAt(const FileVersion& facts, qint64 nowNs);

enum class VersionCheck
{
    Same,
    Changed,
    ReadTheBytes, // the facts agree, and only the bytes can tell
};

// Whether the file is still version, from its facts now alone (none: not
// there), where they can tell.
VersionCheck CheckVersion(const FileVersion& version, const std::optional<FileVersion>& now);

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

// A copy as InPlaceSaveCopy made it; none for anything else.
struct CutShortSave
{
    QByteArray target;
    QByteArray newBytes;
    QByteArray oldBytes;
};
std::optional<CutShortSave> ReadInPlaceSaveCopy(const QByteArray& copy);

// Whether file is what a rewrite of oldBytes into newBytes leaves when cut
// short: the first bytes new, the rest as they were; the length cut only once
// everything was written.
bool IsPartWayFromTo(const QByteArray& file, const QByteArray& oldBytes,
                     const QByteArray& newBytes);
