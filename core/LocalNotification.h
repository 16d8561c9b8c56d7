#pragma once

#include <QString>

// A desktop notification as the schedule asks for it.
struct LocalNotification
{
    QString name;      // identifies it: a later one with the same name replaces it on screen
    QString title;     // first (heading) line
    QString alertBody; // second line
    // An alarm that rings: it stays on screen until acted on, the server adds
    // no sound of its own, and it offers to come back in five minutes.
    bool ringing = false;

    bool operator==(const LocalNotification&) const = default;
};
