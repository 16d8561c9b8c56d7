#pragma once

// Whether the desktop has a tray to hold the icon just now; one may come or go
// while the program runs.
class TrayHost
{
public:
    virtual ~TrayHost() = default;
    virtual bool Available() const = 0;
};
