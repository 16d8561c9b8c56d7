/*
 * Names the state files that belong to one list and reads the id of the current boot.
 */
#include "StateFolder.h"

#include <QCryptographicHash>
#include <QFile>

QString StateFileFor(const QString& listPath, const QString& kind, const QString& suffix)
{
    // The path is hashed as given: another spelling of it names another file.
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(listPath), QCryptographicHash::Sha256).toHex();
    return StateFolder() + u'/' + kind + u'-' + QString::fromLatin1(hash.left(16)) + suffix;
}

QString BootId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll().trimmed());
}
