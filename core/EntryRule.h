#pragma once

#include <QDate>
#include <QString>

#include <optional>

// When an entry rings, as its time part says. A daily entry is the time alone
// ("07:00:00=起床"); the other forms add to the time part what the daily rule
// can never match, so a program that knows only daily entries never rings
// them and keeps their lines:
//   "07:00:00/12345=起床"       on the ISO weekdays listed (1 is Monday)
//   "09:30:00/2026-12-24=聚餐"  once, on that date
//   "#07:00:00/12345=起床"      paused, before any of the forms
struct EntryRule
{
    enum class Repeat : quint8
    {
        Daily,
        Weekdays,
        Once
    };

    // Largest first, so that the index's one rule per entry stays small.
    QDate date;     // Once only
    int second = 0; // of the day
    Repeat repeat = Repeat::Daily;
    quint8 weekdays = 0; // bit d-1 for ISO weekday d; Weekdays only
    bool paused = false;

    static constexpr quint8 kEveryDay = 0x7F;
    static constexpr quint8 kWorkdays = 0x1F;
    static constexpr quint8 kWeekend = 0x60;

    // Whether it rings at its second of that day (never while paused).
    bool RingsOn(QDate day) const;
    // The first day on or after from that it rings on; nothing when it never
    // will again (or is paused).
    std::optional<QDate> NextDay(QDate from) const;

    bool operator==(const EntryRule&) const = default;
};

// "周一" to "周日" for ISO weekday 1 to 7, as the list and the tray name them.
QString WeekdayName(int isoDay);

// Whether a second of the day has had its turn today by now, its own second
// counted: a rule set for it rings on a later day next.
bool SecondHasCome(int second, const QDateTime& now);

// The rule of an entry; nothing for a line in none of the forms, which never
// rings. Reading forgives what is plain: weekday digits in any order or
// repeated, a month or day of one digit.
std::optional<EntryRule> ReadEntryRule(const QString& entry);

// The time part the program writes for a rule: "#" when paused, "hh:mm:ss",
// then "/" and the weekday digits in order, or the date as yyyy-MM-dd.
QString RuleTimePart(const EntryRule& rule);

// The entry with its time part written anew from rule; the message is kept
// whole, "=" and all.
QString EntryWithRule(const QString& entry, const EntryRule& rule);

// The repeat in words: 每天, 工作日, 周末, 周一、周三, or the date 12月24日
// (with its year when that is not this year's).
QString RepeatInWords(const EntryRule& rule, QDate today);

// How the list shows and a screen reader says an entry: a daily one as it is
// stored, the others in words ("07:00:00 工作日 起床", "12月24日 09:30:00 聚餐"),
// a paused one or a dated one whose moment has passed saying so first, and a
// line that can never ring marked （无效）.
QString EntryInWords(const QString& entry, const QDateTime& now);
// The same with the entry's rule read already (a whole list is read once).
QString EntryInWords(const QString& entry, const std::optional<EntryRule>& rule,
                     const QDateTime& now);

// The time fields the pick command fills from an entry: those of its clock
// part, without a pause mark or a repeat.
struct TimeFields;
TimeFields PickedTimeFields(const QString& entry);

// An entry stored anew by the edit command keeps the repeat and the pause of
// the one it replaces: the new daily entry's time part takes them on.
QString KeepingRule(const QString& newEntry, const QString& replaced);

// Paused, or dated and past: the list shows it greyed.
bool EntryIsDormant(const QString& entry, const QDateTime& now);
bool EntryIsDormant(const std::optional<EntryRule>& rule, const QDateTime& now);

// The weekdays a rule rings on, as ISO weekday bits: every day for a daily
// rule, none for a once rule.
quint8 RepeatDays(const EntryRule& rule);

// The date a rule made "once" rings on by default: its own while that is
// still to come, else the next day its time comes.
QDate DefaultOnceDate(const EntryRule& rule, const QDateTime& now);
