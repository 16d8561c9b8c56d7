#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

// The text of time.dat apart from the file that holds it: its lines, and
// the encoding its bytes were found in or are to be written in.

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
