#pragma once

#include <QByteArrayView>
#include <QPalette>
#include <QString>

#include <functional>
#include <optional>

// Where the styles the program carries live among its Qt resources.
inline constexpr char kStyleFolder[] = ":/styles";

// The file of the style called name in folder (a ".palette" whose base name
// equals name ignoring case), or an empty string when there is none.
QString FindStyleFile(const QString& name,
                      const QString& folder = QString::fromLatin1(kStyleFolder));

// The colours of a style file: one a line, "Role #rrggbb" for every colour
// group or "Group Role #rrggbb" for one; "#" starts a comment line. Empty
// when any line is not understood, so a damaged style is never half applied.
std::optional<QPalette> ReadStylePalette(QByteArrayView text);

// Switches the running application to the style called name. When there is no
// such style (or it cannot be read), dialog gets "Style '<name>' not found",
// the plain look stays and the result is false.
bool TrySetStyle(const QString& name, const std::function<void(const QString&)>& dialog,
                 const QString& folder = QString::fromLatin1(kStyleFolder));
