// Feeds arbitrary bytes to the alarm file decoder and the entry readers and
// checks what must hold for any file a user might drop beside the program.
#include "AlarmEntry.h"
#include "AlarmFile.h"
#include "AlarmIndex.h"
#include "AppError.h"
#include "Clock.h"
#include "EntryRule.h"
#include "MatchingEntries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The same bytes as time.dat on disk, loaded, given one more entry and saved:
// what was read whole and exactly takes the save and reads back as the new
// list; anything else refuses it and stays byte for byte as it was.
void CheckSaveOfLoadedFile(QByteArrayView bytes, const DecodedText& decoded, const QByteArray& ansi)
{
    // In memory where there is such a place: every save is flushed to disk.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/vellidor-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/vellidor-fuzz-XXXXXX"));
    Require(dir.isValid(), "no temporary folder");
    const QString path = dir.filePath(QStringLiteral("time.dat"));
    {
        QFile file(path);
        Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    file.write(bytes.data(), bytes.size()) == bytes.size(),
                "cannot write the input");
    }
    AlarmFile file(ansi);
    auto [lines, writeBack] = file.Load(path);
    Require(lines == decoded.lines, "the file loads other lines than its text");
    Require(writeBack.keep.has_value() != decoded.exact,
            "whether the file is kept disagrees with how it was read");
    lines.append(QStringLiteral("08:00:00=x"));
    bool saved = true;
    try {
        file.Save(path, lines, writeBack);
    } catch (const AppError&) {
        saved = false;
    }
    if (decoded.exact) {
        Require(saved, "a list read whole was not saved");
        Require(AlarmFile(ansi).Load(path).lines == lines, "a saved list reads back changed");
    } else {
        Require(!saved, "a list not read whole was overwritten");
        Require(ReadFile(path) == bytes, "a refused save changed the file");
    }
}

// The forms that repeat or pause an entry: what the program writes for one
// reads back the same; the daily rule never matches one; the index rings a
// daily entry exactly when the daily rule does.
void CheckRepeatForms(const QStringList& lines)
{
    AlarmIndex index;
    for (const QString& line : lines) {
        index.Append(line);
        const std::optional<EntryRule> rule = ReadEntryRule(line);
        if (!rule)
            continue;
        const QString written = EntryWithRule(line, *rule);
        Require(ReadEntryRule(written) == rule, "a written form reads back otherwise");
        Require(EntryMessage(written) == EntryMessage(line), "writing a form lost the message");
        Require(EntryWithRule(written, *rule) == written, "the written form is not canonical");
        const QString clock = ReadingText(rule->second);
        if (rule->repeat != EntryRule::Repeat::Daily || rule->paused)
            Require(MatchingEntries({line}, clock).isEmpty(), "the daily rule matched a new form");
        else
            Require(MatchingEntries({line}, clock) == QList<int>{0}, "a daily entry lost its time");
    }
    for (const int second : {0, 7 * 3600, 86399}) {
        const QDate monday(2026, 12, 14);
        const QList<int> daily = MatchingEntries(lines, ReadingText(second));
        QList<int> ringing = index.RingingAt(monday, second);
        ringing.removeIf([&](int row) {
            const std::optional<EntryRule>& rule = index.RuleAt(row);
            return rule->repeat != EntryRule::Repeat::Daily;
        });
        // Compared element by element: QList's own == hands memcmp a null
        // pointer for an empty list, which the sanitizer rightly flags.
        Require(std::equal(ringing.cbegin(), ringing.cend(), daily.cbegin(), daily.cend()),
                "the index and the daily rule disagree");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static const QByteArray ansi = QByteArrayLiteral("UTF-8");

    const DecodedText decoded = DecodeAlarmText(bytes, ansi);
    for (const QString& line : decoded.lines) {
        Require(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')),
                "a line holds a line break");
        Require(!line.contains(QChar(0)), "a line holds a NUL");
    }

    Require(!(decoded.exact && decoded.stoppedAtNul), "a text cut at a NUL passes for whole");

    // What a save writes, the next start reads back as the same list. (A text
    // not read whole and exactly is never saved.)
    if (decoded.exact) {
        const QByteArray saved = EncodeAlarmText(decoded.lines, decoded.encoding, ansi);
        Require(DecodeAlarmText(saved, ansi).lines == decoded.lines,
                "save and load changed the list");
    }
    CheckSaveOfLoadedFile(bytes, decoded, ansi);

    for (qsizetype i = 0; i < decoded.lines.size(); ++i) {
        const QString& entry = decoded.lines[i];
        const QString time = EntryTime(entry);
        const QString message = EntryMessage(entry);
        if (entry.contains(QLatin1Char('=')))
            Require(time + QLatin1Char('=') + message == entry, "time and message lose text");
        else
            Require(time == entry && message.isEmpty(), "an entry without = grew a message");

        const TimeFields fields = EntryTimeFields(entry);
        const QStringList parts = SplitFields(time, QLatin1Char(':'));
        Require(fields.hours == parts.value(0) && fields.minutes == parts.value(1) &&
                    fields.seconds == parts.value(2),
                "time fields disagree with the split");

        const TimeFieldCheck check = CheckTimeFields(fields.hours, fields.minutes, fields.seconds);
        if (check.ok) {
            Require(check.fields.hours.size() == 2 && check.fields.minutes.size() == 2 &&
                        check.fields.seconds.size() == 2,
                    "an accepted time is not two digits each");
        } else {
            Require(!check.error.isEmpty(), "a refused time gives no reason");
        }
    }
    if (!decoded.lines.isEmpty()) {
        const QList<int> hits = MatchingEntries(decoded.lines, EntryTime(decoded.lines.first()));
        Require(!hits.isEmpty() && hits.first() == 0, "an entry does not match its own time");
    }
    CheckRepeatForms(decoded.lines);
    return 0;
}
