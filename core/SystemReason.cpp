/*
 * Copies strerror's text into a QString before a later call can overwrite it.
 */
#include "SystemReason.h"

#include <cstring>

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
