#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// How a time.dat was (or will be) encoded. Ansi is the locale's character set;
// Gb18030 is what a Simplified Chinese Windows writes when the locale's set
// cannot read the bytes; Latin1 is the last resort that keeps any bytes intact.
// Utf16Le/Utf16Be are UTF-16 found without a mark, and written back without one.
enum class TextEncoding
{
    Ansi,
    Gb18030,
    Latin1,
    Utf8Bom,
    Utf16LeBom,
    Utf16BeBom,
    Utf16Le,
    Utf16Be
};

struct DecodedText
{
    QStringList lines;
    TextEncoding encoding = TextEncoding::Ansi;
    // False when the lines are not the whole text, exactly: reading stopped at
    // a NUL, or the text after a byte-order mark is not valid in the mark's
    // encoding and was read leniently. The lines still ring, but must never be
    // written back over the file.
    bool exact = true;
    // Reading stopped at a NUL character; whatever followed it is not in lines.
    bool stoppedAtNul = false;
};

// The most a time.dat may hold; a larger file is not read (and not replaced).
inline constexpr qint64 kAlarmFileMaxBytes = qint64(64) * 1024 * 1024;

// Mark EF BB BF / FF FE / FE FF picks UTF-8 / UTF-16 LE / UTF-16 BE and is not
// part of the first line; a marked text that does not decode exactly is read
// leniently and flagged (see DecodedText::exact). Without a mark, UTF-16 of
// either byte order when the text begins with an ASCII character and the time
// part of every line is ASCII (so every other byte of it is zero; a text
// without zero bytes is never UTF-16). Otherwise the ANSI set, then GB18030,
// then Latin-1 - the first whose strict decode re-encodes to exactly the input
// bytes, so that a later save never garbles what it could not read. Lines end
// at CR, LF or CR LF; a trailing break adds no line; reading stops at the
// first NUL character (and the text is then flagged as not exact).
DecodedText DecodeAlarmText(QByteArrayView bytes, const QByteArray& ansiCodec);

// Every line followed by CR LF, mark included for the marked encodings. An
// empty list gives the mark alone (or nothing). When a line cannot be held by
// the encoding (Chinese typed into a Latin-1 file, say), the whole file is
// written as UTF-8 with a mark instead of with "?": nothing is lost, and the
// next load reads it back as UTF-8. UTF-16 without a mark whose next load
// would not find it again (a time part that is not ASCII) gets its mark.
QByteArray EncodeAlarmText(const QStringList& lines, TextEncoding encoding,
                           const QByteArray& ansiCodec);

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
