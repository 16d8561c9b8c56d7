#pragma once

#include "QtPrinters.h"

#include <QColor>
#include <QPalette>

#include <ostream>

// Readable failure messages for the Qt GUI types the window tests compare.
inline void PrintTo(const QColor& c, std::ostream* os)
{
    *os << c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb).toStdString();
}

// The roles a style sets, in the active and the disabled group.
inline void PrintTo(const QPalette& p, std::ostream* os)
{
    const std::pair<QPalette::ColorRole, const char*> roles[] = {
        {QPalette::Window, "window"}, {QPalette::WindowText, "windowText"},
        {QPalette::Base, "base"},     {QPalette::Text, "text"},
        {QPalette::Button, "button"}, {QPalette::ButtonText, "buttonText"},
    };
    for (const auto group : {QPalette::Active, QPalette::Disabled}) {
        *os << (group == QPalette::Active ? "active" : " disabled");
        for (const auto& [role, name] : roles) {
            *os << ' ' << name << ' ';
            PrintTo(p.color(group, role), os);
        }
    }
}
