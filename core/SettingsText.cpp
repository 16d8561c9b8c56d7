/*
 * Converts between the settings text and AlarmSettings, driven by one table, Keys(), that pairs
 * each key name with a reader and a writer. ReadSettings keeps the lines beside the values, and
 * WriteSettings takes those lines back, so a save needs the SettingsText of the load it follows.
 * Both split lines with the same function and so agree on what counts as a key. A refused value
 * adds to the problem text and reading goes on.
 */
#include "SettingsText.h"

// The defaults of ringLimitMinutes (0) and snoozeMinutes (5) have to stay in these lists:
// WriteSettings writes numbers unchecked, and Choice refuses on the next read what is not listed.
const QList<int> AlarmSettings::kRingLimits = {0, 1, 5, 10, 30};
const QList<int> AlarmSettings::kSnoozeLengths = {5, 10, 15, 30};

namespace {

struct KeyValue
{
    QString key;
    QString value;
};

// Nothing for a blank line or a comment.
std::optional<KeyValue> Split(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u';'))
        return std::nullopt;
    const qsizetype eq = trimmed.indexOf(u'=');
    // Without an equals sign the whole line is the key, so a bare "ring" is still recognised and
    // reported as having no value.
    if (eq < 0)
        return KeyValue{trimmed, QString()};
    // Only the first equals sign divides: "ring = /a=b.ogg" gives "ring" and "/a=b.ogg", so a path
    // may hold more of them.
    return KeyValue{trimmed.left(eq).trimmed(), trimmed.mid(eq + 1).trimmed()};
}

std::optional<int> Choice(const QString& value, const QList<int>& choices)
{
    bool number = false;
    const int minutes = value.toInt(&number);
    if (!number || !choices.contains(minutes))
        return std::nullopt;
    return minutes;
}

std::optional<int> Percent(const QString& value)
{
    bool number = false;
    const int percent = value.toInt(&number);
    if (!number || percent < 1 || percent > 100)
        return std::nullopt;
    return percent;
}

// Written as yes or no; what people commonly type for either is read too.
std::optional<bool> YesNo(const QString& value)
{
    const QString v = value.toLower();
    if (v == u"yes" || v == u"true" || v == u"on" || v == u"1")
        return true;
    if (v == u"no" || v == u"false" || v == u"off" || v == u"0")
        return false;
    return std::nullopt;
}

QString YesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

std::optional<AlarmSettings::Appearance> Appearance(const QString& value)
{
    const QString v = value.toLower();
    if (v == u"light")
        return AlarmSettings::Appearance::Light;
    if (v == u"system")
        return AlarmSettings::Appearance::System;
    return std::nullopt;
}

// One key of the file: how its value is read into the settings (false: not a
// value it takes) and written from them.
struct Key
{
    QString name;
    bool (*read)(const QString& value, AlarmSettings& into);
    QString (*write)(const AlarmSettings& from);
};

template <typename T> bool Take(std::optional<T> value, T& into)
{
    // Without a value the setting is left alone, so it keeps its default or what an earlier line
    // of the same key gave it.
    if (value)
        into = *value;
    return value.has_value();
}

const QList<Key>& Keys()
{
    // Static, since KeyNamed hands out pointers into it. The order here is the order in which
    // WriteSettings adds missing keys.
    static const QList<Key> keys = {
        {QStringLiteral("ring"),
         [](const QString& v, AlarmSettings& s) {
             // Assigned even when the value is empty, which means the built-in ring; the false
             // returned then only gets it reported.
             s.ring = v == u"builtin" ? QString() : v;
             return !v.isEmpty();
         },
         [](const AlarmSettings& s) {
             return s.ring.isEmpty() ? QStringLiteral("builtin") : s.ring;
         }},
        {QStringLiteral("ring-limit-minutes"),
         [](const QString& v, AlarmSettings& s) {
             return Take(Choice(v, AlarmSettings::kRingLimits), s.ringLimitMinutes);
         },
         [](const AlarmSettings& s) {
             return QString::number(s.ringLimitMinutes);
         }},
        {QStringLiteral("snooze-minutes"),
         [](const QString& v, AlarmSettings& s) {
             return Take(Choice(v, AlarmSettings::kSnoozeLengths), s.snoozeMinutes);
         },
         [](const AlarmSettings& s) {
             return QString::number(s.snoozeMinutes);
         }},
        {QStringLiteral("wake-machine"),
         [](const QString& v, AlarmSettings& s) { return Take(YesNo(v), s.wakeMachine); },
         [](const AlarmSettings& s) {
             return YesNo(s.wakeMachine);
         }},
        {QStringLiteral("ring-when-muted"),
         [](const QString& v, AlarmSettings& s) { return Take(YesNo(v), s.ringWhenMuted); },
         [](const AlarmSettings& s) {
             return YesNo(s.ringWhenMuted);
         }},
        {QStringLiteral("ring-volume-percent"),
         [](const QString& v, AlarmSettings& s) { return Take(Percent(v), s.ringVolumePercent); },
         [](const AlarmSettings& s) {
             return QString::number(s.ringVolumePercent);
         }},
        {QStringLiteral("ring-fade-in"),
         [](const QString& v, AlarmSettings& s) { return Take(YesNo(v), s.ringFadeIn); },
         [](const AlarmSettings& s) {
             return YesNo(s.ringFadeIn);
         }},
        {QStringLiteral("appearance"),
         [](const QString& v, AlarmSettings& s) { return Take(Appearance(v), s.appearance); },
         [](const AlarmSettings& s) {
             return s.appearance == AlarmSettings::Appearance::System ? QStringLiteral("system")
                                                                      : QStringLiteral("light");
         }},
    };
    return keys;
}

const Key* KeyNamed(const QString& name)
{
    for (const Key& key : Keys()) {
        if (key.name == name)
            return &key;
    }
    return nullptr;
}

} // namespace

SettingsText ReadSettings(const QByteArray& bytes)
{
    SettingsText read;
    QStringList problems;
    if (!bytes.isValidUtf8())
        problems.append(QStringLiteral("它不是 UTF-8 文本"));
    const QString text = QString::fromUtf8(bytes);
    read.lines = text.split(u'\n');
    // A final line feed leaves an empty element; kept, it would add one more blank line at each
    // save, since WriteSettings ends its text with a line feed.
    if (read.lines.last().isEmpty())
        read.lines.removeLast();
    for (QString& line : read.lines) {
        // The reference edits read.lines itself, so a file with CR LF endings is saved with LF
        // alone.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const std::optional<KeyValue> pair = Split(line);
        if (!pair)
            continue;
        if (const Key* key = KeyNamed(pair->key)) {
            // Lines are applied in file order, so of two valid ones for a key the later wins:
            // snooze-minutes 10, then 15, gives 15.
            if (!key->read(pair->value, read.values))
                problems.append(
                    pair->value.isEmpty()
                        ? QStringLiteral("“%1”没有值").arg(pair->key)
                        : QStringLiteral("“%1”的值“%2”无效").arg(pair->key, pair->value));
        } else if (!line.contains(u'=')) {
            // An unknown key with an equals sign passes without complaint and stays in lines; a
            // line with none is named, cut to 80 characters.
            problems.append(QStringLiteral("无法理解这一行：%1").arg(line.left(80)));
        }
    }
    read.problem = problems.join(QStringLiteral("；"));
    return read;
}

QByteArray WriteSettings(const SettingsText& read, const AlarmSettings& values)
{
    QStringList lines;
    QStringList written;
    for (const QString& line : read.lines) {
        const std::optional<KeyValue> pair = Split(line);
        const Key* key = pair ? KeyNamed(pair->key) : nullptr;
        if (!key) {
            lines.append(line);
            continue;
        }
        // Later duplicates are dropped: left in, they would override the new value on the next
        // read, where the last one counts.
        if (written.contains(key->name))
            continue;
        written.append(key->name);
        lines.append(key->name + u'=' + key->write(values));
    }
    for (const Key& key : Keys()) {
        if (!written.contains(key.name))
            lines.append(key.name + u'=' + key.write(values));
    }
    return (lines.join(u'\n') + u'\n').toUtf8();
}
