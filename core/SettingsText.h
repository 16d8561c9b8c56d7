#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the user sets on the 设置 page. They live with the list, in a plain
// text file of "key=value" lines that people may edit and sync like the list.
struct AlarmSettings
{
    // The ring: empty for the built-in one, "theme:<name>" for an alarm sound
    // of the desktop's sound theme, else the path of a sound file.
    QString ring;
    int ringLimitMinutes = 0; // 0: until it is stopped
    int snoozeMinutes = 5;
    // The machine is woken from suspend for what is due, where it can be.
    bool wakeMachine = true;
    // A muted or very quiet output is raised for the ring, and put back after.
    bool ringWhenMuted = true;
    int ringVolumePercent = 100; // the ring's own, 1..100
    bool ringFadeIn = false;
    // The window's look: light as designed, or as the desktop's colour
    // scheme says (dark where the desktop prefers dark).
    enum class Appearance
    {
        Light,
        System
    };
    Appearance appearance = Appearance::Light;

    static const QList<int> kRingLimits; // the choices offered
    static const QList<int> kSnoozeLengths;

    bool operator==(const AlarmSettings&) const = default;
};

inline constexpr char kThemeRingPrefix[] = "theme:";

// A settings file as read: the values, and every line as it stands, so that
// a save keeps what it does not know (keys of another version, comments).
struct SettingsText
{
    AlarmSettings values;
    QStringList lines;
    // What was wrong with the text, said once to the user; the defaults stand
    // in for what could not be read.
    QString problem;
};

// Reads the text of a settings file; never fails, what it cannot read is
// named in problem.
SettingsText ReadSettings(const QByteArray& bytes);
// The text to write: the lines as read, the known keys set to values (each
// once), the keys missing added at the end.
QByteArray WriteSettings(const SettingsText& read, const AlarmSettings& values);
