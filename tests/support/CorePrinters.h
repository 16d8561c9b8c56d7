#pragma once

#include "AlarmEntry.h"
#include "AlarmFile.h"
#include "Countdown.h"
#include "QtPrinters.h"

#include <ostream>

// Readable failure messages for core's own types, enums by their names.
inline void PrintTo(TextEncoding encoding, std::ostream* os)
{
    switch (encoding) {
    case TextEncoding::Ansi:
        *os << "Ansi";
        return;
    case TextEncoding::Gb18030:
        *os << "Gb18030";
        return;
    case TextEncoding::Latin1:
        *os << "Latin1";
        return;
    case TextEncoding::Utf8Bom:
        *os << "Utf8Bom";
        return;
    case TextEncoding::Utf16LeBom:
        *os << "Utf16LeBom";
        return;
    case TextEncoding::Utf16BeBom:
        *os << "Utf16BeBom";
        return;
    case TextEncoding::Utf16Le:
        *os << "Utf16Le";
        return;
    case TextEncoding::Utf16Be:
        *os << "Utf16Be";
        return;
    }
    *os << "TextEncoding(" << static_cast<int>(encoding) << ')';
}

inline void PrintTo(const WriteBack& writeBack, std::ostream* os)
{
    *os << '{';
    PrintTo(writeBack.encoding, os);
    if (writeBack.keep) {
        *os << ", kept: ";
        PrintTo(*writeBack.keep, os);
    }
    *os << '}';
}

inline void PrintTo(const TimeFields& fields, std::ostream* os)
{
    PrintTo(QStringList{fields.hours, fields.minutes, fields.seconds}, os);
}

inline void PrintTo(TimeField field, std::ostream* os)
{
    switch (field) {
    case TimeField::Hours:
        *os << "Hours";
        return;
    case TimeField::Minutes:
        *os << "Minutes";
        return;
    case TimeField::Seconds:
        *os << "Seconds";
        return;
    }
    *os << "TimeField(" << static_cast<int>(field) << ')';
}

inline void PrintTo(Countdown::State state, std::ostream* os)
{
    switch (state) {
    case Countdown::State::Ready:
        *os << "Ready";
        return;
    case Countdown::State::Running:
        *os << "Running";
        return;
    case Countdown::State::Ended:
        *os << "Ended";
        return;
    }
    *os << "State(" << static_cast<int>(state) << ')';
}

inline void PrintTo(const Countdown::Display& display, std::ostream* os)
{
    *os << Countdown::Format(display).toStdString();
}
