#include "Platform.h"

#include "DesktopUrlOpener.h"
#include "FreedesktopNotifier.h"
#include "PulseAudioRing.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>

std::unique_ptr<Ring> CreateRing()
{
    return std::make_unique<PulseAudioRing>(QStringLiteral(":/ring/ring.wav"));
}

Notifier* CreateNotifier(QObject* parent)
{
    // Servers want a file they can read, not a resource of ours: the copy the
    // build puts beside a portable program, else the installed theme icon.
    const QFileInfo icon(QCoreApplication::applicationDirPath() + u"/vellidor.png");
    return new FreedesktopNotifier(
        QDBusConnection::sessionBus(),
        icon.isFile() ? icon.absoluteFilePath() : QStringLiteral("vellidor"), parent);
}

std::unique_ptr<UrlOpener> CreateUrlOpener()
{
    return std::make_unique<DesktopUrlOpener>();
}
