/*
 * Builds alarm lines, takes them apart again and checks what goes into them. Typed input passes
 * through PrepareEntry, which has the time fields checked and padded, cuts the message to one line
 * and only then joins them. Reading goes the other way: the first "=" ends the time, so a message
 * may hold more of them, and the time is then split at ":" or turned into a second of the day. The
 * functions share no state, and bad input is reported through return values.
 */
#include "AlarmEntry.h"

#include <algorithm>
#include <string_view>

QStringList SplitFields(const QString& text, QChar sep)
{
    // Qt's split would give one empty field for an empty text, not none.
    if (text.isEmpty())
        return {};
    return text.split(sep, Qt::KeepEmptyParts);
}

QString ComposeEntry(const QString& hours, const QString& minutes, const QString& seconds,
                     const QString& message)
{
    return hours + u':' + minutes + u':' + seconds + u'=' + message;
}

QString EntryTime(const QString& entry)
{
    return entry.left(EntryTimeView(entry).size());
}

QStringView EntryTimeView(QStringView entry)
{
    const qsizetype eq = IndexInShort(entry, u'=');
    // The view points into the caller's text, which must outlive it.
    return eq < 0 ? entry : entry.first(eq);
}

qsizetype IndexInShort(QStringView text, char16_t unit)
{
    const std::u16string_view units(text.utf16(), size_t(text.size()));
    const size_t at = units.find(unit);
    return at == std::u16string_view::npos ? -1 : qsizetype(at);
}

QString EntryMessage(const QString& entry)
{
    const qsizetype eq = entry.indexOf(u'=');
    return eq < 0 ? QString() : entry.mid(eq + 1);
}

TimeFields EntryTimeFields(const QString& entry)
{
    const QStringList parts = SplitFields(EntryTime(entry), u':');
    TimeFields fields;
    QString* const targets[] = {&fields.hours, &fields.minutes, &fields.seconds};
    // Bounded both ways: "7:5" leaves seconds empty, and a fourth field is dropped.
    for (qsizetype i = 0; i < 3 && i < parts.size(); ++i)
        *targets[i] = parts[i];
    return fields;
}

std::optional<int> ClockSecondOfDay(QStringView time)
{
    // The length is tested first, so the fixed positions read here and below exist; "7:05:00" is
    // refused for its seven characters.
    if (time.size() != 8 || time[2] != u':' || time[5] != u':')
        return std::nullopt;
    int fields[3] = {};
    for (int f = 0; f < 3; ++f) {
        const QChar high = time[f * 3];
        const QChar low = time[f * 3 + 1];
        if (!IsAsciiDigit(high) || !IsAsciiDigit(low))
            return std::nullopt;
        fields[f] = (high.unicode() - u'0') * 10 + (low.unicode() - u'0');
    }
    if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59)
        return std::nullopt;
    // 23:59:59 gives 82800 + 3540 + 59 = 86399, the largest result.
    return fields[0] * 3600 + fields[1] * 60 + fields[2];
}

QString ClockFieldsText(qint64 hours, int minutes, int seconds)
{
    // Filled in place: the list shows every entry's time through here.
    const bool twoDigitHours = hours >= 0 && hours < 100;
    // The two zeros only hold places for put; 100 hours or more, or negative ones, are written out
    // by number.
    QString text = twoDigitHours ? QString(2, u'0') : QString::number(hours);
    const qsizetype at = text.size();
    // Room for ":mm:ss"; all six places are filled below.
    text.resize(at + 6);
    const auto put = [&text](qsizetype i, qint64 value) {
        text[i] = QChar(u'0' + int(value / 10));
        text[i + 1] = QChar(u'0' + int(value % 10));
    };
    if (twoDigitHours)
        put(0, hours);
    text[at] = u':';
    put(at + 1, minutes);
    text[at + 3] = u':';
    put(at + 4, seconds);
    return text;
}

QString SecondOfDayText(int second)
{
    // 19595 gives 5, 326 % 60 = 26 and 35, so "05:26:35".
    return ClockFieldsText(second / 3600, second / 60 % 60, second % 60);
}

QString AlarmFilePath(const QString& executablePath)
{
    // Without a "/", lastIndexOf gives -1, the folder part is empty and the name stays relative.
    return executablePath.left(executablePath.lastIndexOf(u'/') + 1) + QStringLiteral("time.dat");
}

namespace {

// Brings a lone digit to two digits; anything else must already be two ASCII
// digits not above max.
bool NormaliseField(const QString& text, int max, QString& out)
{
    // out is written even when the check then fails, so the caller must clear it.
    out = (text.size() == 1 && IsAsciiDigit(text[0])) ? u'0' + text : text;
    if (out.size() != 2 || !IsAsciiDigit(out[0]) || !IsAsciiDigit(out[1]))
        return false;
    const int value = (out[0].unicode() - u'0') * 10 + (out[1].unicode() - u'0');
    return value <= max;
}

} // namespace

TimeFieldCheck CheckTimeFields(const QString& hours, const QString& minutes, const QString& seconds)
{
    struct Field
    {
        const QString& text;
        int max;
        QString TimeFields::*target;
        const char* error;
        TimeField which;
    };
    const Field fields[] = {
        {hours, 23, &TimeFields::hours, "小时必须是 00 到 23 之间的数字。", TimeField::Hours},
        {minutes, 59, &TimeFields::minutes, "分钟必须是 00 到 59 之间的数字。", TimeField::Minutes},
        {seconds, 59, &TimeFields::seconds, "秒必须是 00 到 59 之间的数字。", TimeField::Seconds},
    };

    TimeFieldCheck check;
    // The first bad field in this order is the one reported.
    for (const Field& field : fields) {
        if (!NormaliseField(field.text, field.max, check.fields.*field.target)) {
            // Drops the fields already normalised too, so a failed check hands back no partial
            // time.
            check.fields = {};
            check.error = QString::fromUtf8(field.error);
            check.badField = field.which;
            return check;
        }
    }
    check.ok = true;
    return check;
}

EntryToStore PrepareEntry(const QString& hours, const QString& minutes, const QString& seconds,
                          const QString& typedMessage)
{
    EntryToStore result;
    result.check = CheckTimeFields(hours, minutes, seconds);
    if (!result.check.ok)
        return result;
    const qsizetype lineEnd =
        std::find_if(typedMessage.cbegin(), typedMessage.cend(),
                     [](QChar c) { return c == u'\r' || c == u'\n' || c == QChar(0); }) -
        typedMessage.cbegin();
    result.message = typedMessage.left(lineEnd);
    // Tested after the cut, so a message that starts with a line break gets the default as well.
    if (result.message.isEmpty())
        result.message = QStringLiteral("无提示");
    const TimeFields& f = result.check.fields;
    result.entry = ComposeEntry(f.hours, f.minutes, f.seconds, result.message);
    return result;
}
