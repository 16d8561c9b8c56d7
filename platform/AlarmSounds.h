#pragma once

#include <QList>
#include <QString>

// An alarm sound of the desktop's sound theme.
struct ThemeSound
{
    QString label;
    QString value; // "theme:<name>"
};

// The alarm sounds of the desktop's sound theme found on this system, looked
// up when the settings are first shown.
class AlarmSounds
{
public:
    virtual ~AlarmSounds() = default;
    virtual QList<ThemeSound> Find() = 0;
};
