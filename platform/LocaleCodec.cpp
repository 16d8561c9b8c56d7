/*
 * Turns the C library's codeset into a name Qt can decode.
 */
#include "LocaleCodec.h"

#include <QStringDecoder>

#include <langinfo.h>

QByteArray LocaleCodecName()
{
    const QByteArray name(nl_langinfo(CODESET));
    // ANSI_X3.4-1968 is glibc's name for ASCII, a subset of UTF-8.
    if (name.isEmpty() || name == "ANSI_X3.4-1968" || name == "US-ASCII" || name == "ASCII")
        return QByteArrayLiteral("UTF-8");
    if (!QStringDecoder(name.constData()).isValid())
        return QByteArrayLiteral("UTF-8");
    return name;
}
