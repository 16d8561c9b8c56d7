#include "AlarmText.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr char kUtf16LeMark[] = "\xFF\xFE";
constexpr char kUtf16BeMark[] = "\xFE\xFF";

struct Codec
{
    TextEncoding encoding;
    QByteArray name; // for Ansi, the locale's set
    QByteArrayView mark;
};

Codec CodecFor(TextEncoding encoding, const QByteArray& ansiCodec)
{
    switch (encoding) {
    case TextEncoding::Ansi:
        return {encoding, ansiCodec, {}};
    case TextEncoding::Gb18030:
        return {encoding, QByteArrayLiteral("GB18030"), {}};
    case TextEncoding::Latin1:
        return {encoding, QByteArrayLiteral("ISO-8859-1"), {}};
    case TextEncoding::Utf8Bom:
        return {encoding, QByteArrayLiteral("UTF-8"), kUtf8Mark};
    case TextEncoding::Utf16LeBom:
        return {encoding, QByteArrayLiteral("UTF-16LE"), kUtf16LeMark};
    case TextEncoding::Utf16BeBom:
        return {encoding, QByteArrayLiteral("UTF-16BE"), kUtf16BeMark};
    case TextEncoding::Utf16Le:
        return {encoding, QByteArrayLiteral("UTF-16LE"), {}};
    case TextEncoding::Utf16Be:
        return {encoding, QByteArrayLiteral("UTF-16BE"), {}};
    }
    return {TextEncoding::Ansi, ansiCodec, {}};
}

// A leading U+FEFF after the mark is text, not a second mark: keep it so the
// round trip below stays exact. (Not Stateless: that turns off Qt's count of
// invalid characters for Latin-1.)
constexpr auto kDecodeFlags = QStringConverter::Flag::ConvertInitialBom;

// The text only if a strict decode has no error and encodes back to exactly
// these bytes; anything else could be garbled by a later save.
std::optional<QString> DecodeExactly(QByteArrayView bytes, const QByteArray& codec)
{
    QStringDecoder decoder(codec.constData(), kDecodeFlags);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    QStringEncoder encoder(codec.constData());
    const QByteArray again = encoder.encode(text);
    if (encoder.hasError() || QByteArrayView(again) != bytes)
        return std::nullopt;
    return text;
}

// Same guarantee the other way round: nothing typed may turn into "?".
// UTF-16 units of the lines, each ended by CR LF.
qsizetype JoinedSize(const QStringList& lines)
{
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    return size;
}

QString Joined(const QStringList& lines)
{
    QString text;
    text.reserve(JoinedSize(lines));
    for (const QString& line : lines) {
        text += line;
        text += QLatin1StringView("\r\n");
    }
    return text;
}

// The lines, each ended by CR LF, encoded after PREFIX; nothing when the
// codec cannot hold them exactly. Qt's own codecs write straight into one
// buffer, so a long list is never also held whole in UTF-16, nor copied again
// behind its mark.
std::optional<QByteArray> EncodeExactly(const QStringList& lines, const QByteArray& codec,
                                        QByteArrayView prefix)
{
    QStringEncoder encoder(codec.constData());
    if (!encoder.isValid())
        return std::nullopt;
    const auto builtin = QStringConverter::encodingForName(codec.constData());
    if (!builtin) {
        // The ICU ones may drop characters silently, so check those by
        // reading back.
        const QString text = Joined(lines);
        const QByteArray bytes = encoder.encode(text);
        if (encoder.hasError())
            return std::nullopt;
        QStringDecoder decoder(codec.constData());
        const QString again = decoder.decode(bytes);
        if (decoder.hasError() || again != text)
            return std::nullopt;
        return prefix.toByteArray() + bytes;
    }
    QByteArray bytes;
    // Room for the worst case; only what is written is touched.
    bytes.resize(prefix.size() + encoder.requiredSpace(JoinedSize(lines)));
    char* out = std::copy(prefix.begin(), prefix.end(), bytes.data());
    bool validUtf16 = true;
    for (const QString& line : lines) {
        out = encoder.appendToBuffer(out, line);
        out = encoder.appendToBuffer(out, u"\r\n");
        validUtf16 = validUtf16 && line.isValidUtf16();
    }
    if (encoder.hasError())
        return std::nullopt;
    bytes.truncate(out - bytes.constData());
    // Qt's own encoders flag what they cannot hold, except a lone surrogate,
    // which they keep back waiting for its pair; UTF-16 writes lone
    // surrogates as they are.
    const bool rawUnits =
        *builtin == QStringConverter::Utf16LE || *builtin == QStringConverter::Utf16BE;
    if (rawUnits || validUtf16)
        return bytes;
    return std::nullopt;
}

// The text holds no NUL here: the bytes were cut at the first one (UpToNul).
// Text is a QStringView or a QByteArrayView (the bytes of UTF-8, where a line
// break is a byte of its own); each line's part goes to take. '\r', '\n' and
// CR LF each end a line, and text after the last break is a line of its own.
template <typename Text, typename Take> void ForEachLine(Text text, Take take)
{
    using Unit = std::remove_cvref_t<decltype(text[0])>;
    // Searched for with indexOf, which looks at many characters at a time. A
    // break found stays valid until the lines reach it, so neither a file of
    // lone CRs nor one of LFs alone is searched again to its end for every
    // line, and a list without CRs is searched for one only once.
    const auto next = [&text](Unit unit, qsizetype from) {
        const qsizetype at = text.indexOf(unit, from);
        return at < 0 ? text.size() : at;
    };
    qsizetype lf = -1;
    qsizetype cr = -1;
    qsizetype start = 0;
    while (start < text.size()) {
        if (lf < start)
            lf = next(Unit(u'\n'), start);
        if (cr < start)
            cr = next(Unit(u'\r'), start);
        if (cr >= lf) {
            take(text.sliced(start, lf - start));
            start = lf + 1;
            continue;
        }
        take(text.sliced(start, cr - start));
        start = cr + 1;
        if (start == lf)
            ++start;
    }
}

template <typename Text> qsizetype LineCount(Text text)
{
    qsizetype count = 0;
    ForEachLine(text, [&](Text) { ++count; });
    return count;
}

QStringList SplitLines(QStringView text)
{
    QStringList lines;
    lines.reserve(LineCount(text));
    ForEachLine(text, [&](QStringView line) { lines.append(line.toString()); });
    return lines;
}

// The lines of the bytes, when they decode exactly (see DecodeExactly).
std::optional<QStringList> ExactLines(QByteArrayView bytes, const QByteArray& codec)
{
    // Valid UTF-8 always encodes back to the same bytes, and a line break in
    // it is a byte of its own: its lines are read a part at a time, each part
    // ending at a break, with no copy of the whole text in between. Checked
    // whole first, it stops at the first bad byte: a GBK file is not UTF-8
    // already at its first Chinese character.
    if (QStringConverter::encodingForName(codec.constData()) == QStringConverter::Utf8) {
        if (!bytes.isValidUtf8())
            return std::nullopt;
        QStringList lines;
        lines.reserve(LineCount(bytes));
        // One decoder for all: QString::fromUtf8 would drop a U+FEFF that
        // begins a line. A line is copied out of the part, so that it keeps no
        // more room than its characters take.
        QStringDecoder decoder(QStringConverter::Utf8, kDecodeFlags);
        constexpr qsizetype kPart = 64 * 1024;
        std::vector<QChar> buffer;
        qsizetype start = 0;
        while (start < bytes.size()) {
            qsizetype end = bytes.size();
            if (end - start > kPart) {
                // After the last '\n' within the part, or the next one: a
                // CR LF is never split, nor a character.
                const qsizetype lf = bytes.first(start + kPart).lastIndexOf('\n');
                const qsizetype next = lf >= start ? lf : bytes.indexOf('\n', start + kPart);
                if (next >= 0)
                    end = next + 1;
            }
            const QByteArrayView part = bytes.sliced(start, end - start);
            const size_t room = size_t(decoder.requiredSpace(part.size()));
            if (buffer.size() < room)
                buffer.resize(room);
            const QChar* const decoded = decoder.appendToBuffer(buffer.data(), part);
            ForEachLine(QStringView(buffer.data(), decoded),
                        [&](QStringView line) { lines.append(line.toString()); });
            start = end;
        }
        return lines;
    }
    if (const std::optional<QString> text = DecodeExactly(bytes, codec))
        return SplitLines(*text);
    return std::nullopt;
}

// Reading ends at the first NUL character, so bytes after it must not decide
// the encoding either: a save drops them, and the next load has to read the
// same list from what is left. (NUL is one zero byte in UTF-8, GB18030 and
// Latin-1, never part of a longer sequence; in UTF-16 a zero code unit.)
QByteArrayView UpToNul(QByteArrayView bytes, int unit)
{
    if (unit == 1) {
        const qsizetype nul = bytes.indexOf('\0');
        return nul < 0 ? bytes : bytes.first(nul);
    }
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0)
            return bytes.first(i);
    }
    return bytes;
}

// Without a mark, UTF-16 shows itself in the time parts: digits and ':' are
// ASCII, so every other byte of them is zero. Anything less certain is left to
// the single-byte sets (where a zero byte is a NUL that keeps the file as is).
// The first character settles most files before the whole is looked at: an
// ASCII character other than NUL.
bool StartsAsUtf16(QByteArrayView bytes, bool bigEndian)
{
    if (bytes.size() < 2)
        return false;
    const auto high = static_cast<uchar>(bytes[bigEndian ? 0 : 1]);
    const auto low = static_cast<uchar>(bytes[bigEndian ? 1 : 0]);
    return high == 0 && low != 0 && low <= 0x7F;
}

// The body is cut at its first NUL and starts as UTF-16 (StartsAsUtf16).
std::optional<QString> Utf16WithoutMark(QByteArrayView body, const QByteArray& codec)
{
    if (body.isEmpty() || body.size() % 2 != 0)
        return std::nullopt;
    std::optional<QString> text = DecodeExactly(body, codec);
    if (!text)
        return std::nullopt;
    bool inTime = true;
    for (const QChar c : std::as_const(*text)) {
        if (c == u'\r' || c == u'\n')
            inTime = true;
        else if (c == u'=')
            inTime = false;
        else if (inTime && c.unicode() > 0x7F)
            return std::nullopt;
    }
    return text;
}

// The marked and the unmarked UTF-16 of one byte order.
TextEncoding MarkedForm(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf16Le:
        return TextEncoding::Utf16LeBom;
    case TextEncoding::Utf16Be:
        return TextEncoding::Utf16BeBom;
    default:
        return TextEncoding::Utf8Bom;
    }
}

} // namespace

DecodedText DecodeAlarmText(QByteArrayView bytes, const QByteArray& ansiCodec)
{
    for (TextEncoding marked :
         {TextEncoding::Utf8Bom, TextEncoding::Utf16LeBom, TextEncoding::Utf16BeBom}) {
        const Codec codec = CodecFor(marked, ansiCodec);
        if (!bytes.startsWith(codec.mark))
            continue;
        const int unit = marked == TextEncoding::Utf8Bom ? 1 : 2;
        const QByteArrayView rest = bytes.sliced(codec.mark.size());
        const QByteArrayView body = UpToNul(rest, unit);
        const bool cut = body.size() < rest.size();
        if (auto lines = ExactLines(body, codec.name))
            return {std::move(*lines), marked, !cut, cut};
        // Read as unmarked bytes, a UTF-16 list would fall apart at its first
        // zero byte; read leniently it still rings, and the flag keeps a save
        // from writing the damage back.
        QStringDecoder lenient(codec.name.constData(), kDecodeFlags);
        const QString text = lenient.decode(body);
        return {SplitLines(text), marked, false, cut};
    }
    for (TextEncoding wide : {TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
        if (!StartsAsUtf16(bytes, wide == TextEncoding::Utf16Be))
            continue;
        const QByteArrayView body = UpToNul(bytes, 2);
        if (auto text = Utf16WithoutMark(body, CodecFor(wide, ansiCodec).name)) {
            const bool cut = body.size() < bytes.size();
            return {SplitLines(*text), wide, !cut, cut};
        }
    }
    const QByteArrayView body = UpToNul(bytes, 1);
    const bool cut = body.size() < bytes.size();
    for (TextEncoding plain : {TextEncoding::Ansi, TextEncoding::Gb18030, TextEncoding::Latin1}) {
        if (auto lines = ExactLines(body, CodecFor(plain, ansiCodec).name))
            return {std::move(*lines), plain, !cut, cut};
    }
    // Latin-1 maps every byte, so this is not reached.
    return {SplitLines(QString::fromLatin1(body)), TextEncoding::Latin1, !cut, cut};
}

QByteArray EncodeAlarmText(const QStringList& lines, TextEncoding encoding,
                           const QByteArray& ansiCodec)
{
    const Codec codec = CodecFor(encoding, ansiCodec);
    const bool wide = encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be;
    if (auto bytes = EncodeExactly(lines, codec.name, codec.mark)) {
        // Unmarked bytes that begin like a mark (a file whose mark did not
        // hold, read as Latin-1) may be read back in that other encoding once
        // the lines have changed, and unmarked UTF-16 is only found again
        // while its time parts stay ASCII; then only a real mark keeps the
        // list.
        if (!codec.mark.isEmpty())
            return *bytes;
        const bool looksMarked = bytes->startsWith(kUtf8Mark) || bytes->startsWith(kUtf16LeMark) ||
                                 bytes->startsWith(kUtf16BeMark);
        if ((!looksMarked && !wide) || DecodeAlarmText(*bytes, ansiCodec).lines == lines)
            return *bytes;
    }
    if (wide)
        return EncodeAlarmText(lines, MarkedForm(encoding), ansiCodec);
    return QByteArray(kUtf8Mark) + Joined(lines).toUtf8();
}
