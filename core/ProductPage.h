#pragma once

#include <QString>
#include <QUrl>

// "http://" + host + "/?v=" + softId + version.
QUrl ProductPageUrl(const QString& host, const QString& softId, const QString& version);
