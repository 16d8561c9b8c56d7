/*
 * Turns waiting snoozes into JSON and back; ToJson and FromJson must agree on the member names.
 * WriteSnoozes puts the boot id beside an array of snoozes, and ReadSnoozes takes that apart entry
 * by entry, so one bad entry costs only itself.
 */
#include "SnoozeText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject ToJson(const SnoozedAlarm& s)
{
    // dueMs goes as text to keep all 64 bits: a JSON number held as a double loses exactness past
    // 2^53. dueWall goes in UTC, so a change of time zone in between leaves the moment the same.
    QJsonObject object{
        {QStringLiteral("dueMs"), QString::number(s.dueMs)},
        {QStringLiteral("dueWall"), s.dueWall.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("name"), s.notification.name},
        {QStringLiteral("title"), s.notification.title},
        {QStringLiteral("body"), s.notification.alertBody},
        {QStringLiteral("ringing"), s.notification.ringing},
    };
    if (!s.entry.isNull())
        object.insert(QStringLiteral("entry"), s.entry);
    return object;
}

std::optional<SnoozedAlarm> FromJson(const QJsonObject& object)
{
    SnoozedAlarm s;
    bool number = false;
    s.dueMs = object.value(QStringLiteral("dueMs")).toString().toLongLong(&number);
    s.dueWall =
        QDateTime::fromString(object.value(QStringLiteral("dueWall")).toString(), Qt::ISODateWithMs)
            .toLocalTime();
    s.notification.name = object.value(QStringLiteral("name")).toString();
    s.notification.title = object.value(QStringLiteral("title")).toString();
    s.notification.alertBody = object.value(QStringLiteral("body")).toString();
    s.notification.ringing = object.value(QStringLiteral("ringing")).toBool();
    const QJsonValue entry = object.value(QStringLiteral("entry"));
    if (entry.isString())
        s.entry = entry.toString();
    // A missing or misshapen dueMs or dueWall, or an empty name, drops the snooze; title, body and
    // ringing fall back to empty and false.
    if (!number || !s.dueWall.isValid() || s.notification.name.isEmpty())
        return std::nullopt;
    return s;
}

} // namespace

KeptSnoozes ReadSnoozes(const QByteArray& text)
{
    // Text that does not parse as an object gives an empty root here, hence no boot id and no
    // snoozes.
    const QJsonObject root = QJsonDocument::fromJson(text).object();
    KeptSnoozes kept;
    kept.bootId = root.value(QStringLiteral("boot")).toString();
    for (const QJsonValue& value : root.value(QStringLiteral("snoozes")).toArray()) {
        if (const auto snooze = FromJson(value.toObject()))
            kept.snoozes.append(*snooze);
    }
    return kept;
}

QByteArray WriteSnoozes(const KeptSnoozes& kept)
{
    QJsonArray snoozes;
    for (const SnoozedAlarm& snooze : kept.snoozes)
        snoozes.append(ToJson(snooze));
    return QJsonDocument(QJsonObject{{QStringLiteral("boot"), kept.bootId},
                                     {QStringLiteral("snoozes"), snoozes}})
        .toJson();
}
