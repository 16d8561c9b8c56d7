#pragma once

#include "Notifier.h"
#include "Ring.h"
#include "UrlOpener.h"

#include <QObject>

#include <memory>

// The real implementations for this desktop; which ones is decided by the build.
std::unique_ptr<Ring> CreateRing();
// Parented to parent (the main window).
Notifier* CreateNotifier(QObject* parent);
std::unique_ptr<UrlOpener> CreateUrlOpener();
