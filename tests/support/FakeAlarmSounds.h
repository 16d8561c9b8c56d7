#pragma once

#include "AlarmSounds.h"

// The sound theme's alarm sounds as the test sets them; counts the look-ups.
class FakeAlarmSounds final : public AlarmSounds
{
public:
    QList<ThemeSound> Find() override
    {
        ++asked;
        return sounds;
    }

    QList<ThemeSound> sounds;
    int asked = 0;
};
