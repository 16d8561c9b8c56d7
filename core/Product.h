#pragma once

#include <QString>

// The product's names, set once in the build (the top CMakeLists.txt).
namespace Product {

// Shown to people: captions, the launcher's file, notifications, the sound mixer.
inline constexpr char kName[] = VELLIDOR_PRODUCT_NAME;
// What the desktop finds it by: the icon in the theme, the menu entry's file
// name and the application id.
inline constexpr char kId[] = VELLIDOR_PRODUCT_ID;

inline QString Name()
{
    return QString::fromLatin1(kName);
}

inline QString Id()
{
    return QString::fromLatin1(kId);
}

} // namespace Product
