#pragma once

#include <QString>

// A desktop notification as the schedule asks for it.
struct LocalNotification
{
    QString name;      // identifies it: a later one with the same name replaces it on screen
    QString title;     // first (heading) line
    QString alertBody; // second line
    // An alarm that rings: it stays on screen until acted on and the server
    // adds no sound of its own.
    bool ringing = false;
    // It offers to come back this many minutes later; 0: it does not.
    int snoozeMinutes = 0;
    // The ring cannot sound: the server's own sound, if it has one, is heard.
    bool ringSilent = false;

    bool operator==(const LocalNotification&) const = default;
};
