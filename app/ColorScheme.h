#pragma once

#include <QByteArray>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QVariant>

class QDBusVariant;

// Whether the desktop prefers a light or a dark look, as one of the places
// desktops keep it says; Unknown where it says nothing.
enum class ColorScheme
{
    Unknown,
    Light,
    Dark
};

// The desktop portal's org.freedesktop.appearance color-scheme: 1 prefers
// dark, 2 light, 0 nothing (nested in variants as the portal sends it).
ColorScheme SchemeFromPortal(const QVariant& value);
// What `gsettings get org.gnome.desktop.interface color-scheme` prints.
ColorScheme SchemeFromGSettings(const QByteArray& output);
// A GTK settings.ini: gtk-application-prefer-dark-theme, or a theme named
// dark.
ColorScheme SchemeFromGtkSettings(const QByteArray& ini);
// The palette of Qt's platform theme: dark when its window is darker than
// its text.
ColorScheme SchemeFromPalette(const QPalette& palette);

// The desktop's preference: the portal's, else GNOME's, else GTK's
// settings.ini's, else the platform theme's palette; light where none says.
// Asks the portal over the session bus, waiting at most half a second.
bool DesktopPrefersDark(const QPalette& platformPalette);

// Tells when the desktop portal says the colour scheme changed.
class ColorSchemeWatcher final : public QObject
{
    Q_OBJECT
public:
    explicit ColorSchemeWatcher(QObject* parent);

Q_SIGNALS:
    void Changed(ColorScheme scheme);

private Q_SLOTS:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};
