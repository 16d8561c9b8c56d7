#pragma once

#include <QString>
#include <QStringList>

// Two lists of different lengths and contents, so that any mix of the two on
// disk is told apart from either.
inline QStringList SaveListA()
{
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("%1:00:00=甲%2").arg(i % 24, 2, 10, QLatin1Char('0')).arg(i);
    return lines;
}

inline QStringList SaveListB()
{
    QStringList lines;
    for (int i = 0; i < 90; ++i)
        lines
            << QStringLiteral("%1:30:15=乙 message %2").arg(i % 24, 2, 10, QLatin1Char('0')).arg(i);
    return lines;
}

// Two lists of some megabytes, for a save that takes long enough to be caught
// in the middle of its write.
inline QStringList LargeSaveList(int lines, const QString& message)
{
    QStringList list;
    list.reserve(lines);
    for (int i = 0; i < lines; ++i)
        list << QStringLiteral("%1:%2:00=%3 %4")
                    .arg(i % 24, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg(message)
                    .arg(i);
    return list;
}

inline QStringList LargeSaveListA()
{
    return LargeSaveList(200'000,
                         QStringLiteral("甲 a reminder of a fair length, to fill the file"));
}

inline QStringList LargeSaveListB()
{
    return LargeSaveList(260'000, QStringLiteral("乙 another reminder"));
}
