#include "Platform.h"

#include "DesktopEntry.h"
#include "DesktopUrlOpener.h"
#include "FreedesktopNotifier.h"
#include "PulseAudioRing.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QStandardPaths>

std::unique_ptr<Ring> CreateRing()
{
    return std::make_unique<PulseAudioRing>(QStringLiteral(":/ring/ring.wav"));
}

Notifier* CreateNotifier(QObject* parent)
{
    // Servers want a file they can read, not a resource of ours: the copy the
    // build puts beside a portable program, else the installed theme icon.
    // A name the theme does not know would only make servers look for it.
    QString appIcon = DesktopEntry::BesideIcon(QCoreApplication::applicationDirPath());
    const bool installed =
        !QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                QStringLiteral("icons/hicolor/48x48/apps/vellidor.png"))
             .isEmpty();
    if (appIcon.isEmpty() && installed)
        appIcon = QStringLiteral("vellidor");
    return new FreedesktopNotifier(QDBusConnection::sessionBus(), appIcon, parent);
}

std::unique_ptr<UrlOpener> CreateUrlOpener()
{
    return std::make_unique<DesktopUrlOpener>();
}
