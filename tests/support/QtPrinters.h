/*
 * Overloads of PrintTo that GoogleTest picks by type when it prints a value in a failure message.
 * Lists, single characters and concatenations of text end in the QString overload, so its quoting
 * and escaping hold for them too. Dates, URLs, bytes and geometry go straight to the stream in a
 * compact form.
 */
#pragma once

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringBuilder>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <utility>

// Readable failure messages for the Qt types the tests compare.

// Control characters escaped, so that a line break or a NUL in the text does
// not break the message apart.
inline void PrintTo(const QString& s, std::ostream* os)
{
    static constexpr std::pair<char16_t, const char16_t*> kEscapes[] = {
        {u'\r', u"\\r"}, {u'\n', u"\\n"}, {u'\t', u"\\t"}, {u'"', u"\\\""}, {u'\\', u"\\\\"}};
    QString shown;
    for (const QChar c : s) {
        // The table is tried first; other control characters become \x and at least two hex
        // digits, so U+0001 shows as \x01. The backslash is in the table too, which keeps a
        // literal \n in the text apart from a line break.
        const auto* escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                          [c](const auto& e) { return e.first == c.unicode(); });
        if (escape != std::end(kEscapes))
            shown += QStringView(escape->second);
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            shown += u"\\x" + QString::number(c.unicode(), 16).rightJustified(2, u'0');
        else
            shown += c;
    }
    *os << '"' << shown.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            *os << ", ";
        PrintTo(list[i], os);
    }
    *os << ']';
}

// A text built up with '+' is compared as the text it makes.
template <typename A, typename B> void PrintTo(const QStringBuilder<A, B>& built, std::ostream* os)
{
    // Converts the unfinished concatenation to the string type Qt would make of it.
    PrintTo(typename QConcatenable<QStringBuilder<A, B>>::ConvertTo(built), os);
}

// The code follows the quoted character, since lookalikes cannot be told apart by sight: A prints
// as "A" (U+0041).
inline void PrintTo(QChar c, std::ostream* os)
{
    PrintTo(QString(c), os);
    *os << " (U+"
        << QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper().toStdString() << ')';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << bytes.toHex(' ').toStdString();
}

inline void PrintTo(const QDateTime& t, std::ostream* os)
{
    *os << t.toString(Qt::ISODateWithMs).toStdString();
}

inline void PrintTo(QDate d, std::ostream* os)
{
    *os << d.toString(Qt::ISODate).toStdString();
}

inline void PrintTo(const QUrl& url, std::ostream* os)
{
    *os << url.toString().toStdString();
}

inline void PrintTo(QPoint p, std::ostream* os)
{
    *os << '(' << p.x() << ", " << p.y() << ')';
}

inline void PrintTo(QSize s, std::ostream* os)
{
    *os << s.width() << 'x' << s.height();
}

inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.width() << 'x' << r.height() << " at (" << r.x() << ", " << r.y() << ')';
}

inline void PrintTo(const QVariant& v, std::ostream* os)
{
    // The QDebug form names the type along with the value, so the number 1 and the text "1"
    // differ.
    QString text;
    QDebug(&text).nospace() << v;
    *os << text.toStdString();
}
