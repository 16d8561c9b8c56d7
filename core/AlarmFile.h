#pragma once

#include "AlarmText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The most a time.dat may hold; a larger file is not read (and not replaced).
inline constexpr qint64 kAlarmFileMaxBytes = qint64(64) * 1024 * 1024;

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

// time.dat on disk. Messages name the file by shownName, or by path when it is
// empty: the path opened may be one the user would not recognise (a folder
// reached through a descriptor).
class AlarmFile
{
public:
    // ansiCodec: the character set of a list without a mark (the locale's).
    explicit AlarmFile(QByteArray ansiCodec);

    // A missing file is an empty list with the default WriteBack. Only a
    // regular file (or a link to one) of at most kAlarmFileMaxBytes is read,
    // and opening never waits for a writer. Any other failure throws AppError
    // "Cannot open file "<shownName>". <reason>"; the caller then holds
    // WriteBack::Unread() for the file, so its list is not saved over.
    LoadedList Load(const QString& path, const QString& shownName = {}) const;

    // Writes lines in writeBack's encoding, unless writeBack says the file is
    // to be kept and it is still there: then AppError "Cannot create file
    // "<shownName>". <why it is kept>". Atomic where the folder allows:
    // written to a temporary file in the same folder, flushed and renamed over
    // path. In a folder that takes no new files the existing file is rewritten
    // in place and flushed. On failure AppError "Cannot create file
    // "<shownName>". <reason>" is thrown. What is written is the caller's own
    // list from then on: the result is what the next save takes.
    WriteBack Save(const QString& path, const QStringList& lines, const WriteBack& writeBack,
                   const QString& shownName = {}) const;

private:
    QByteArray ansiCodec_;
};
