#pragma once

#include <QUrl>

// Hands an address to the user's default browser without waiting for it.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual void Open(const QUrl& url) = 0;
};
