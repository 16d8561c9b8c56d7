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
