#include "AlarmFile.h"

#include "AppError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
#include <langinfo.h>
#include <sys/stat.h>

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
    // Stops at the first bad byte, where a decode would go on to the end: a
    // GBK file is not UTF-8 already at its first Chinese character.
    if (QStringConverter::encodingForName(codec.constData()) == QStringConverter::Utf8 &&
        !bytes.isValidUtf8())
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
std::optional<QByteArray> EncodeExactly(const QString& text, const QByteArray& codec)
{
    QStringEncoder encoder(codec.constData());
    if (!encoder.isValid())
        return std::nullopt;
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    // Qt's own encoders flag what they cannot hold, except a lone surrogate
    // at the very end, which they keep back waiting for its pair; UTF-16
    // writes lone surrogates as they are. The ICU ones may drop characters
    // silently, so check those by reading back.
    if (const auto builtin = QStringConverter::encodingForName(codec.constData())) {
        const bool rawUnits =
            *builtin == QStringConverter::Utf16LE || *builtin == QStringConverter::Utf16BE;
        if (rawUnits || text.isValidUtf16())
            return bytes;
        return std::nullopt;
    }
    QStringDecoder decoder(codec.constData());
    const QString again = decoder.decode(bytes);
    if (decoder.hasError() || again != text)
        return std::nullopt;
    return bytes;
}

// The text holds no NUL here: the bytes were cut at the first one (UpToNul).
QStringList SplitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start).toString());
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start).toString());
    return lines;
}

// Reading ends at the first NUL character, so bytes after it must not decide
// the encoding either: a save drops them, and the next load has to read the
// same list from what is left. (NUL is one zero byte in UTF-8, GB18030 and
// Latin-1, never part of a longer sequence; in UTF-16 a zero code unit.)
QByteArrayView UpToNul(QByteArrayView bytes, int unit)
{
    for (qsizetype i = 0; i + unit <= bytes.size(); i += unit) {
        if (bytes[i] == 0 && (unit == 1 || bytes[i + 1] == 0))
            return bytes.first(i);
    }
    return bytes;
}

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Qt says "Unknown error" for a folder; the system's own words are clearer.
QString ReasonFor(const QString& path, const QFileDevice& file)
{
    if (QFileInfo(path).isDir())
        return SystemReason(EISDIR);
    return file.errorString();
}

// Only a file that is not there at all is a first start; a folder we may not
// look into is an error like any other.
bool IsMissing(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT;
}

} // namespace

QByteArray LocaleCodecName()
{
    const QByteArray name(nl_langinfo(CODESET));
    if (name.isEmpty() || name == "ANSI_X3.4-1968" || name == "US-ASCII" || name == "ASCII")
        return QByteArrayLiteral("UTF-8");
    if (!QStringDecoder(name.constData()).isValid())
        return QByteArrayLiteral("UTF-8");
    return name;
}

DecodedText DecodeAlarmText(QByteArrayView bytes, const QByteArray& ansiCodec)
{
    for (TextEncoding marked :
         {TextEncoding::Utf8Bom, TextEncoding::Utf16LeBom, TextEncoding::Utf16BeBom}) {
        const Codec codec = CodecFor(marked, ansiCodec);
        if (!bytes.startsWith(codec.mark))
            continue;
        const int unit = marked == TextEncoding::Utf8Bom ? 1 : 2;
        const QByteArrayView body = UpToNul(bytes.sliced(codec.mark.size()), unit);
        if (auto text = DecodeExactly(body, codec.name))
            return {SplitLines(*text), marked};
        // Read as unmarked bytes, a UTF-16 list would fall apart at its first
        // zero byte; read leniently it still rings, and the flag keeps a save
        // from writing the damage back.
        QStringDecoder lenient(codec.name.constData(), kDecodeFlags);
        const QString text = lenient.decode(body);
        return {SplitLines(text), marked, false};
    }
    const QByteArrayView body = UpToNul(bytes, 1);
    for (TextEncoding plain : {TextEncoding::Ansi, TextEncoding::Gb18030, TextEncoding::Latin1}) {
        if (auto text = DecodeExactly(body, CodecFor(plain, ansiCodec).name))
            return {SplitLines(*text), plain};
    }
    // Latin-1 maps every byte, so this is not reached.
    return {SplitLines(QString::fromLatin1(body)), TextEncoding::Latin1};
}

QByteArray EncodeAlarmText(const QStringList& lines, TextEncoding encoding,
                           const QByteArray& ansiCodec)
{
    QString text;
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString& line : lines) {
        text += line;
        text += QLatin1StringView("\r\n");
    }

    const Codec codec = CodecFor(encoding, ansiCodec);
    if (auto bytes = EncodeExactly(text, codec.name)) {
        // Unmarked bytes that begin like a mark (a file whose mark did not
        // hold, read as Latin-1) may be read back in that other encoding once
        // the lines have changed; then only a real mark keeps the list.
        const bool looksMarked = bytes->startsWith(kUtf8Mark) || bytes->startsWith(kUtf16LeMark) ||
                                 bytes->startsWith(kUtf16BeMark);
        if (!codec.mark.isEmpty() || !looksMarked ||
            DecodeAlarmText(*bytes, ansiCodec).lines == lines)
            return codec.mark.toByteArray() + *bytes;
    }
    return QByteArray(kUtf8Mark) + text.toUtf8();
}

AlarmFile::AlarmFile(QByteArray ansiCodec) : ansiCodec_(std::move(ansiCodec)) {}

QStringList AlarmFile::Load(const QString& path)
{
    keepPath_.clear();
    if (IsMissing(path))
        return {};
    QFile file(path);
    const auto fail = [&](const QString& reason) {
        keepPath_ = path;
        keepReason_ =
            QStringLiteral("It could not be read when the list was loaded, so it is left as it is");
        throw AppError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
    };
    if (!file.open(QIODevice::ReadOnly))
        fail(ReasonFor(path, file));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());

    DecodedText decoded = DecodeAlarmText(bytes, ansiCodec_);
    loaded_ = decoded.encoding;
    if (!decoded.exact) {
        keepPath_ = path;
        keepReason_ = QStringLiteral("It holds bytes that are not valid text after its "
                                     "byte-order mark, so it is left as it is");
    }
    return std::move(decoded.lines);
}

void AlarmFile::Save(const QString& path, const QStringList& lines) const
{
    const auto fail = [&](const QString& reason) {
        throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    };
    // A list that is there but could not be read exactly must not be replaced
    // by what is on screen now: that would lose or garble it for good.
    if (!keepPath_.isEmpty() && keepPath_ == path && !IsMissing(path))
        fail(keepReason_);

    const QByteArray bytes =
        EncodeAlarmText(lines, loaded_.value_or(TextEncoding::Ansi), ansiCodec_);

    // An unfinished QSaveFile removes its temporary file when it goes out of
    // scope, so every throw below leaves the folder as it was.
    QSaveFile file(path);
    // Unbuffered: Qt's buffered flush takes a short write (file too large, disk
    // full) for success and would commit a truncated list.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(ReasonFor(path, file));
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            fail(file.errorString().isEmpty() ? SystemReason(EIO) : file.errorString());
        done += written;
    }
    if (!file.commit())
        fail(file.errorString());
}
