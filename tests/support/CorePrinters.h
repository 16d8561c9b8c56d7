/*
 * Gives GoogleTest a PrintTo overload for each of these types, found by argument type when an
 * expectation fails. The enums go through a table of names, and the structs hand their parts on to
 * other printers. A new enumerator needs its own row in the table here.
 */
#pragma once

#include "AlarmEntry.h"
#include "Countdown.h"
#include "EnumName.h"
#include "QtPrinters.h"
#include "WriteBack.h"

#include <ostream>

// Readable failure messages for core's own types, enums by their names.
inline void PrintTo(TextEncoding encoding, std::ostream* os)
{
    using enum TextEncoding;
    *os << EnumName(encoding, {{Ansi, "Ansi"},
                               {Gb18030, "Gb18030"},
                               {Latin1, "Latin1"},
                               {Utf8Bom, "Utf8Bom"},
                               {Utf16LeBom, "Utf16LeBom"},
                               {Utf16BeBom, "Utf16BeBom"},
                               {Utf16Le, "Utf16Le"},
                               {Utf16Be, "Utf16Be"}});
}

// The encoding is printed in every case, the other parts only when set, as in "{Utf8Bom, read: no
// file}".
inline void PrintTo(const WriteBack& writeBack, std::ostream* os)
{
    *os << '{';
    PrintTo(writeBack.encoding, os);
    if (writeBack.keep) {
        *os << ", kept: ";
        PrintTo(*writeBack.keep, os);
    }
    // An unset version prints nothing, which keeps it apart from a version whose file did not
    // exist.
    if (writeBack.version) {
        const FileVersion& v = *writeBack.version;
        if (v.exists)
            *os << ", read: inode " << v.inode << ", " << v.size << " bytes";
        else
            *os << ", read: no file";
    }
    *os << '}';
}

inline void PrintTo(const TimeFields& fields, std::ostream* os)
{
    // Passed on as one list, so the order is hours, minutes, seconds.
    PrintTo(QStringList{fields.hours, fields.minutes, fields.seconds}, os);
}

inline void PrintTo(TimeField field, std::ostream* os)
{
    using enum TimeField;
    *os << EnumName(field, {{Hours, "Hours"}, {Minutes, "Minutes"}, {Seconds, "Seconds"}});
}

inline void PrintTo(Countdown::State state, std::ostream* os)
{
    using enum Countdown::State;
    *os << EnumName(state, {{Ready, "Ready"}, {Running, "Running"}, {Ended, "Ended"}});
}

// Displays that Format renders alike look the same here, even if they compare unequal.
inline void PrintTo(const Countdown::Display& display, std::ostream* os)
{
    *os << Countdown::Format(display).toStdString();
}
