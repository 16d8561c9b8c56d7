#pragma once

// Keeps a machine woken for an alarm from sleeping again while it rings: a
// laptop woken with its lid closed would otherwise suspend at once.
class SleepInhibitor
{
public:
    virtual ~SleepInhibitor() = default;
    // Takes the lock unless it is held; nothing where the system has none.
    virtual void Hold() = 0;
    // Lets it go; nothing when it is not held.
    virtual void Release() = 0;
};
