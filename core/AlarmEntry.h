#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// An alarm entry is one line: hours ":" minutes ":" seconds "=" message.

// Splits at every occurrence of sep, keeping empty fields (also a leading and a
// trailing one). A non-empty text without sep gives one field; an empty text
// gives no field at all.
QStringList SplitFields(const QString& text, QChar sep);

// hours + ":" + minutes + ":" + seconds + "=" + message, taken as they stand.
QString ComposeEntry(const QString& hours, const QString& minutes, const QString& seconds,
                     const QString& message);

// Everything before the first "="; the whole line when it has none; "" for an
// empty line.
QString EntryTime(const QString& entry);
// The same, without a copy, for the readers of every line of a list.
QStringView EntryTimeView(QStringView entry);

// Everything after the first "=" (a message may itself contain "="); "" when
// the line has no "=".
QString EntryMessage(const QString& entry);

struct TimeFields
{
    QString hours;
    QString minutes;
    QString seconds;
    bool operator==(const TimeFields&) const = default;
};

// Fields 0, 1 and 2 of the time part split at ":". A missing field is "";
// fields past the third are ignored.
TimeFields EntryTimeFields(const QString& entry);

// The second of the day a clock part, already cut from its line, stands for,
// when it is a reading the clock can show ("hh:mm:ss", 24-hour); nothing for
// one that never rings.
std::optional<int> ClockSecondOfDay(QStringView clock);

// "hh:mm:ss", each field of two digits (hours, from 0, of more when they need
// them), ":" whatever the locale: the form of every time the program shows or
// stores.
QString ClockFieldsText(qint64 hours, int minutes, int seconds);
// The same for a second of the day (0-86399).
QString SecondOfDayText(int second);

// 0-9 alone: the time fields and the rules take no other digits.
constexpr bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Where unit first is in a text of a few characters, or -1. A plain walk:
// indexOf sets up for long texts, which costs more than a time part's length
// when every line of a long list is read.
qsizetype IndexInShort(QStringView text, char16_t unit);

// The executable's folder (up to and including its last "/") + "time.dat".
QString AlarmFilePath(const QString& executablePath);

// The check the add and edit commands run on the three time fields before
// storing anything. A lone digit gets its leading zero; hours must be 00-23,
// minutes and seconds 00-59, ASCII digits only.
enum class TimeField
{
    Hours,
    Minutes,
    Seconds
};

struct TimeFieldCheck
{
    bool ok = false;
    TimeFields fields;                     // normalised (two digits each) when ok
    QString error;                         // user-facing reason naming the wrong field when !ok
    TimeField badField = TimeField::Hours; // the field to fix when !ok
};
TimeFieldCheck CheckTimeFields(const QString& hours, const QString& minutes,
                               const QString& seconds);

// What the add and edit commands store for the typed fields and message: the
// checked time, and the message as one line (a pasted line break or NUL would
// split the entry, or end the list, at the next load), "无提示" when empty.
struct EntryToStore
{
    TimeFieldCheck check; // when !check.ok nothing is stored
    QString message;      // the message as stored, to show back in its field
    QString entry;        // the line to store
};
EntryToStore PrepareEntry(const QString& hours, const QString& minutes, const QString& seconds,
                          const QString& typedMessage);
