#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The plain definition of which entries ring at a clock text, by comparing
// text: the indices of the entries whose time part equals clockText exactly.
// The program asks its index instead; tests and the fuzzer hold the index to
// this.
inline QList<int> MatchingEntries(const QStringList& entries, const QString& clockText)
{
    QList<int> matches;
    // A time part never holds "=", so such a key matches nothing.
    if (clockText.contains(u'='))
        return matches;
    const qsizetype n = clockText.size();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString& entry = entries[i];
        // The key has no "=", so an entry that starts with it and then ends or
        // goes on with "=" has exactly that time part.
        if (entry.size() < n || (entry.size() > n && entry[n] != u'='))
            continue;
        if (QStringView(entry).first(n) == clockText)
            matches.append(static_cast<int>(i));
    }
    return matches;
}
