#pragma once

#include <QByteArray>

// The locale's character set name as QStringDecoder understands it ("UTF-8"
// when the locale names plain ASCII or nothing usable).
QByteArray LocaleCodecName();
