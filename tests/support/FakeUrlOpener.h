/*
 * Records each URL passed to Open, in order, without opening it.
 */
#pragma once

#include "UrlOpener.h"

#include <QList>
#include <QUrl>

class FakeUrlOpener final : public UrlOpener
{
public:
    void Open(const QUrl& url) override { opened.append(url); }

    QList<QUrl> opened;
};
