#include "ProductPage.h"

QUrl ProductPageUrl(const QString& host, const QString& softId, const QString& version)
{
    // The host comes from the build; it must name a host and nothing more, so
    // it cannot smuggle in a path, a user or a query of its own.
    static const QString kForbidden = QStringLiteral("/@?#:\\");
    if (host.isEmpty())
        return {};
    for (QChar c : host) {
        if (kForbidden.contains(c) || c.isSpace())
            return {};
    }

    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host, QUrl::StrictMode);
    if (url.host().isEmpty())
        return {};
    url.setPath(QStringLiteral("/"));
    url.setQuery(QStringLiteral("v=") + softId + version);
    return url.isValid() ? url : QUrl();
}
