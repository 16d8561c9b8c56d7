#pragma once

#include "SleepInhibitor.h"

// Says whether the lock is held, and how often it was taken.
class FakeSleepInhibitor final : public SleepInhibitor
{
public:
    void Hold() override
    {
        if (!held)
            ++taken;
        held = true;
    }
    void Release() override { held = false; }

    bool held = false;
    int taken = 0;
};
