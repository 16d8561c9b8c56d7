/*
 * Translates between the time part of an entry's text and an EntryRule, and answers questions
 * about when that rule rings and how it reads in words. ReadEntryRule takes the text apart and
 * RuleTimePart writes it back in one normal form; the functions that take an entry's text read its
 * rule first and work from that. Nothing here keeps state: today's date or the current moment is
 * passed in, so the same arguments give the same answer. An unreadable entry travels as an empty
 * optional, which callers must test before using the rule.
 */
#include "EntryRule.h"

#include "AlarmEntry.h"

#include <QDateTime>
#include <QStringList>

namespace {

// A run of digits, one or more, as a number; nothing otherwise.
std::optional<int> Number(QStringView text, qsizetype maxDigits)
{
    // The length limit also keeps the sum below from overflowing: the callers here allow at most
    // four digits, so 9999 is the largest value.
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (!IsAsciiDigit(c))
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

std::optional<quint8> Weekdays(QStringView suffix)
{
    if (suffix.isEmpty())
        return std::nullopt;
    quint8 mask = 0;
    for (const QChar c : suffix) {
        if (c < u'1' || c > u'7')
            return std::nullopt;
        // Digit d sets bit d-1, so "135" gives 1 + 4 + 16 = 21. Setting a bit twice changes
        // nothing, which is why order and repeats don't matter.
        mask |= quint8(1u << (c.unicode() - u'1'));
    }
    return mask;
}

std::optional<QDate> Date(QStringView suffix)
{
    // yyyy-M-d, each part digits alone.
    const qsizetype first = suffix.indexOf(u'-');
    const qsizetype second = suffix.indexOf(u'-', first + 1);
    // This check must come before the slicing below: without both dashes the lengths passed to
    // first and sliced could be negative. It also holds the year to four characters, while month
    // and day may have one or two.
    if (first != 4 || second < 0)
        return std::nullopt;
    const auto year = Number(suffix.first(first), 4);
    const auto month = Number(suffix.sliced(first + 1, second - first - 1), 2);
    const auto day = Number(suffix.sliced(second + 1), 2);
    if (!year || !month || !day)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    // The digits may still name no real day, such as 2026-02-30, and QDate reports that as
    // invalid.
    return date.isValid() ? std::optional(date) : std::nullopt;
}

} // namespace

QString WeekdayName(int isoDay)
{
    static const char16_t* const names[] = {u"周一", u"周二", u"周三", u"周四",
                                            u"周五", u"周六", u"周日"};
    // The index is not checked, so isoDay must be 1 to 7.
    return QString::fromUtf16(names[isoDay - 1]);
}

bool SecondHasCome(int second, const QDateTime& now)
{
    // Milliseconds are cut off, so at 07:00:00.400 the second 07:00:00 already counts as come.
    return second <= now.time().msecsSinceStartOfDay() / 1000;
}

bool EntryRule::RingsOn(QDate day) const
{
    if (paused)
        return false;
    switch (repeat) {
    case Repeat::Daily:
        return true;
    case Repeat::Weekdays:
        return (weekdays >> (day.dayOfWeek() - 1)) & 1u;
    case Repeat::Once:
        return day == date;
    }
    return false;
}

std::optional<QDate> EntryRule::NextDay(QDate from) const
{
    if (paused)
        return std::nullopt;
    // A date is compared directly, since it may lie further ahead than the week searched below.
    if (repeat == Repeat::Once)
        return date >= from ? std::optional(date) : std::nullopt;
    // Seven days in a row hold each weekday once, so the search fails only for a weekday rule with
    // no day set.
    for (int ahead = 0; ahead < 7; ++ahead) {
        if (RingsOn(from.addDays(ahead)))
            return from.addDays(ahead);
    }
    return std::nullopt;
}

std::optional<EntryRule> ReadEntryRule(const QString& entry)
{
    EntryRule rule;
    QStringView time = EntryTimeView(entry);
    // The mark is removed before the clock part and the repeat are read, so a paused entry keeps
    // its full rule and can be resumed by clearing the flag alone.
    if (time.startsWith(u'#')) {
        rule.paused = true;
        time = time.sliced(1);
    }
    const qsizetype slash = IndexInShort(time, u'/');
    const QStringView clock = slash < 0 ? time : time.first(slash);
    // The clock part follows the daily rule exactly.
    const std::optional<int> second = ClockSecondOfDay(clock);
    if (!second)
        return std::nullopt;
    rule.second = *second;
    if (slash < 0)
        return rule;
    const QStringView suffix = time.sliced(slash + 1);
    // The two suffix forms can't be confused: a date needs dashes, and the weekday reader refuses
    // any character but 1 to 7.
    if (const auto days = Weekdays(suffix)) {
        rule.repeat = EntryRule::Repeat::Weekdays;
        rule.weekdays = *days;
        return rule;
    }
    if (const auto date = Date(suffix)) {
        rule.repeat = EntryRule::Repeat::Once;
        rule.date = *date;
        return rule;
    }
    return std::nullopt;
}

QString RuleTimePart(const EntryRule& rule)
{
    QString part = rule.paused ? QStringLiteral("#") : QString();
    part += SecondOfDayText(rule.second);
    switch (rule.repeat) {
    case EntryRule::Repeat::Daily:
        break;
    case EntryRule::Repeat::Weekdays:
        part += u'/';
        // Going through the bits from Monday up writes the digits sorted and without repeats: an
        // entry read with "/5313" is written back with "/135".
        for (int d = 0; d < 7; ++d) {
            if ((rule.weekdays >> d) & 1u)
                part += QChar(u'1' + d);
        }
        break;
    case EntryRule::Repeat::Once:
        part += u'/' + rule.date.toString(QStringLiteral("yyyy-MM-dd"));
        break;
    }
    return part;
}

QString EntryWithRule(const QString& entry, const EntryRule& rule)
{
    const qsizetype eq = entry.indexOf(u'=');
    // An entry without "=" gets one, with an empty message after it.
    return RuleTimePart(rule) + (eq < 0 ? QStringLiteral("=") : entry.mid(eq));
}

QString RepeatInWords(const EntryRule& rule, QDate today)
{
    switch (rule.repeat) {
    case EntryRule::Repeat::Daily:
        return QStringLiteral("每天");
    case EntryRule::Repeat::Weekdays: {
        // A weekday rule with all seven days reads like a daily one here, though its repeat stays
        // Weekdays and its text keeps the digits.
        if (rule.weekdays == EntryRule::kEveryDay)
            return QStringLiteral("每天");
        if (rule.weekdays == EntryRule::kWorkdays)
            return QStringLiteral("工作日");
        if (rule.weekdays == EntryRule::kWeekend)
            return QStringLiteral("周末");
        QStringList days;
        // The groups named above are exact matches only; a mask of 5, bits 0 and 2, is listed as
        // 周一、周三.
        for (int d = 0; d < 7; ++d) {
            if ((rule.weekdays >> d) & 1u)
                days.append(WeekdayName(d + 1));
        }
        return days.join(u'、');
    }
    case EntryRule::Repeat::Once: {
        const QString monthDay =
            QStringLiteral("%1月%2日").arg(rule.date.month()).arg(rule.date.day());
        if (rule.date.year() == today.year())
            return monthDay;
        return QStringLiteral("%1年").arg(rule.date.year()) + monthDay;
    }
    }
    return {};
}

namespace {

bool Past(const EntryRule& rule, const QDateTime& now)
{
    if (rule.repeat != EntryRule::Repeat::Once)
        return false;
    const QDate today = now.date();
    // Its own second has had its turn by the time anyone looks.
    return rule.date < today || (rule.date == today && SecondHasCome(rule.second, now));
}

} // namespace

QString EntryInWords(const QString& entry, const QDateTime& now)
{
    return EntryInWords(entry, ReadEntryRule(entry), now);
}

QString EntryInWords(const QString& entry, const std::optional<EntryRule>& rule,
                     const QDateTime& now)
{
    // A line in none of the forms never rings, however much it looks like
    // an entry ("24:00:00", "/2026-02-30"): it says so, and is kept as it is.
    if (!rule)
        return QStringLiteral("（无效）") + entry;
    if (rule->repeat == EntryRule::Repeat::Daily && !rule->paused)
        return entry;
    QString words;
    // A pause is reported ahead of a past date, so an entry that is both shows only the pause.
    if (rule->paused)
        words = QStringLiteral("（已暂停）");
    else if (Past(*rule, now))
        words = QStringLiteral("（已过）");
    const QString when = RepeatInWords(*rule, now.date());
    const QString time = SecondOfDayText(rule->second);
    // A date goes before the time, while a weekday repeat follows it.
    words += rule->repeat == EntryRule::Repeat::Once ? when + u' ' + time : time + u' ' + when;
    return words + u' ' + EntryMessage(entry);
}

TimeFields PickedTimeFields(const QString& entry)
{
    const std::optional<EntryRule> rule = ReadEntryRule(entry);
    if (!rule)
        return EntryTimeFields(entry);
    const QString time = SecondOfDayText(rule->second);
    // The fixed positions rely on the two-digit "hh:mm:ss" layout, with the colons at 2 and 5.
    return {time.first(2), time.sliced(3, 2), time.sliced(6, 2)};
}

QString KeepingRule(const QString& newEntry, const QString& replaced)
{
    const std::optional<EntryRule> old = ReadEntryRule(replaced);
    std::optional<EntryRule> rule = ReadEntryRule(newEntry);
    if (!old || !rule)
        return newEntry;
    // Only the second of the day and the message come from the new entry. If either entry can't be
    // read, the new one has already been returned as it is.
    rule->repeat = old->repeat;
    rule->weekdays = old->weekdays;
    rule->date = old->date;
    rule->paused = old->paused;
    return EntryWithRule(newEntry, *rule);
}

bool EntryIsDormant(const QString& entry, const QDateTime& now)
{
    return EntryIsDormant(ReadEntryRule(entry), now);
}

bool EntryIsDormant(const std::optional<EntryRule>& rule, const QDateTime& now)
{
    return !rule || rule->paused || Past(*rule, now);
}

quint8 RepeatDays(const EntryRule& rule)
{
    switch (rule.repeat) {
    case EntryRule::Repeat::Weekdays:
        return rule.weekdays;
    case EntryRule::Repeat::Daily:
        return EntryRule::kEveryDay;
    case EntryRule::Repeat::Once:
        break;
    }
    return 0;
}

QDate DefaultOnceDate(const EntryRule& rule, const QDateTime& now)
{
    const QDate today = now.date();
    if (rule.repeat == EntryRule::Repeat::Once && rule.date >= today)
        return rule.date;
    // A rule for 07:00:00 gets today's date at 06:59:59 and tomorrow's from 07:00:00 on.
    return SecondHasCome(rule.second, now) ? today.addDays(1) : today;
}
