#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <iterator>

// The bytes of lists as other programs write them, for the tests of reading
// and writing time.dat.

inline const QByteArray kUtf8 = "UTF-8";

// 开会 ("meeting") as a Simplified Chinese Windows writes it.
inline const QByteArray kGbkMeeting = "07:30:00=\xBF\xAA\xBB\xE1\r\n";

inline QByteArray Bytes(std::initializer_list<unsigned char> bytes)
{
    return QByteArray(reinterpret_cast<const char*>(std::data(bytes)),
                      static_cast<qsizetype>(bytes.size()));
}

inline QByteArray Utf16Le(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

inline QByteArray Utf16Be(const QString& text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() >> 8));
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return bytes;
}
