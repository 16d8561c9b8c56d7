#include "SettingsText.h"

const QList<int> AlarmSettings::kRingLimits = {0, 1, 5, 10, 30};
const QList<int> AlarmSettings::kSnoozeLengths = {5, 10, 15, 30};

namespace {

const QString kRingKey = QStringLiteral("ring");
const QString kRingLimitKey = QStringLiteral("ring-limit-minutes");
const QString kSnoozeKey = QStringLiteral("snooze-minutes");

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
    if (eq < 0)
        return KeyValue{trimmed, QString()};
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

QString ValueOf(const QString& key, const AlarmSettings& values)
{
    if (key == kRingKey)
        return values.ring.isEmpty() ? QStringLiteral("builtin") : values.ring;
    if (key == kRingLimitKey)
        return QString::number(values.ringLimitMinutes);
    return QString::number(values.snoozeMinutes);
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
    if (read.lines.last().isEmpty())
        read.lines.removeLast();
    for (QString& line : read.lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const std::optional<KeyValue> pair = Split(line);
        if (!pair)
            continue;
        if (pair->key == kRingKey) {
            read.values.ring = pair->value == u"builtin" ? QString() : pair->value;
            if (pair->value.isEmpty())
                problems.append(QStringLiteral("“%1”没有值").arg(kRingKey));
        } else if (pair->key == kRingLimitKey || pair->key == kSnoozeKey) {
            const bool limit = pair->key == kRingLimitKey;
            const auto minutes = Choice(pair->value, limit ? AlarmSettings::kRingLimits
                                                           : AlarmSettings::kSnoozeLengths);
            if (!minutes)
                problems.append(QStringLiteral("“%1”的值“%2”无效").arg(pair->key, pair->value));
            else
                (limit ? read.values.ringLimitMinutes : read.values.snoozeMinutes) = *minutes;
        } else if (!line.contains(u'=')) {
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
        const bool known = pair && (pair->key == kRingKey || pair->key == kRingLimitKey ||
                                    pair->key == kSnoozeKey);
        if (!known) {
            lines.append(line);
            continue;
        }
        if (written.contains(pair->key))
            continue;
        written.append(pair->key);
        lines.append(pair->key + u'=' + ValueOf(pair->key, values));
    }
    for (const QString& key : {kRingKey, kRingLimitKey, kSnoozeKey}) {
        if (!written.contains(key))
            lines.append(key + u'=' + ValueOf(key, values));
    }
    return (lines.join(u'\n') + u'\n').toUtf8();
}
