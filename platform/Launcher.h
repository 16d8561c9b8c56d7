#pragma once

#include <QString>

// Writes the desktop launcher the program keeps up to date at every start.
class Launcher
{
public:
    virtual ~Launcher() = default;
    // The arguments of CreateAppShortcut; false when nothing was written.
    virtual bool Write(const QString& target, const QString& name, const QString& folder,
                       int csidl) = 0;
};
