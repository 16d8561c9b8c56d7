#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// How a time.dat was (or will be) encoded. Ansi is the locale's character set;
// Gb18030 is what a Simplified Chinese Windows writes when the locale's set
// cannot read the bytes; Latin1 is the last resort that keeps any bytes intact.
enum class TextEncoding
{
    Ansi,
    Gb18030,
    Latin1,
    Utf8Bom,
    Utf16LeBom,
    Utf16BeBom
};

struct DecodedText
{
    QStringList lines;
    TextEncoding encoding = TextEncoding::Ansi;
    // False when the text after a byte-order mark is not valid in the mark's
    // encoding: the lines are then read leniently (for the alarms to ring) and
    // must never be written back over the file.
    bool exact = true;
};

// The locale's character set name as QStringDecoder understands it ("UTF-8"
// when the locale names plain ASCII or nothing usable).
QByteArray LocaleCodecName();

// Mark EF BB BF / FF FE / FE FF picks UTF-8 / UTF-16 LE / UTF-16 BE and is not
// part of the first line; a marked text that does not decode exactly is read
// leniently and flagged (see DecodedText::exact). Without a mark: the ANSI
// set, then GB18030, then Latin-1 - the first whose strict decode re-encodes
// to exactly the input bytes, so that a later save never garbles what it
// could not read. Lines end
// at CR, LF or CR LF; a trailing break adds no line; reading stops at the
// first NUL character.
DecodedText DecodeAlarmText(QByteArrayView bytes, const QByteArray& ansiCodec);

// Every line followed by CR LF, mark included for the marked encodings. An
// empty list gives the mark alone (or nothing). When a line cannot be held by
// the encoding (Chinese typed into a Latin-1 file, say), the whole file is
// written as UTF-8 with a mark instead of with "?": nothing is lost, and the
// next load reads it back as UTF-8.
QByteArray EncodeAlarmText(const QStringList& lines, TextEncoding encoding,
                           const QByteArray& ansiCodec);

// time.dat on disk. Remembers the encoding of the last successful load so a
// save writes the file back in the form it was found.
class AlarmFile
{
public:
    explicit AlarmFile(QByteArray ansiCodec = LocaleCodecName());

    // A missing file is an empty list. Any other failure throws AppError
    // "Cannot open file "<path>". <reason>".
    QStringList Load(const QString& path);

    // Atomic: written to a temporary file in the same folder, flushed and
    // renamed over path. On failure the old file is untouched and AppError
    // "Cannot create file "<path>". <reason>" is thrown. A file that exists
    // but failed to load, or loaded only leniently, is never overwritten: its
    // list would be lost.
    void Save(const QString& path, const QStringList& lines) const;

    // The encoding found at the last successful load that read a file.
    std::optional<TextEncoding> LoadedEncoding() const { return loaded_; }

private:
    QByteArray ansiCodec_;
    std::optional<TextEncoding> loaded_;
    // The file the last load could not read exactly, and why it is kept.
    QString keepPath_;
    QString keepReason_;
};
