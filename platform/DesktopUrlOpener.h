#pragma once

#include "UrlOpener.h"

// Hands the address to the desktop's default handler (xdg-open on X11).
class DesktopUrlOpener final : public UrlOpener
{
public:
    void Open(const QUrl& url) override;
};
