#pragma once

#include <QString>

#include <functional>

// Where the styles the program carries live among its Qt resources.
inline constexpr char kStyleFolder[] = ":/styles";

// The file of the style called name in folder (a ".qss" whose base name equals
// name ignoring case), or an empty string when there is none.
QString FindStyleFile(const QString& name,
                      const QString& folder = QString::fromLatin1(kStyleFolder));

// Switches the running application to the style called name. When there is no
// such style, dialog gets "Style '<name>' not found", the plain look stays and
// the result is false.
bool TrySetStyle(const QString& name, const std::function<void(const QString&)>& dialog,
                 const QString& folder = QString::fromLatin1(kStyleFolder));
