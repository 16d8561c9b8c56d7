#include "DesktopUrlOpener.h"

#include <QDesktopServices>

void DesktopUrlOpener::Open(const QUrl& url)
{
    // Qt starts the handler detached; whether a browser came up is not our concern.
    QDesktopServices::openUrl(url);
}
