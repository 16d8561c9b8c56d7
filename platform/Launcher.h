#pragma once

#include <QString>

// Writes the desktop launcher the program keeps up to date at every start.
class Launcher
{
public:
    virtual ~Launcher() = default;
    // A launcher named name on the user's desktop that starts target; false
    // when nothing was written.
    virtual bool Write(const QString& target, const QString& name) = 0;
};
