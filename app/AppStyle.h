#pragma once

#include "SettingsText.h"

#include <QByteArrayView>
#include <QObject>
#include <QPalette>
#include <QString>

#include <functional>
#include <optional>

class ColorSchemeWatcher;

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

// The look the settings ask for, on the running application: the light style
// as designed, or the light or the dark one as the desktop prefers,
// following the desktop while the program runs.
class AppearanceKeeper final : public QObject
{
public:
    // platformPalette is the platform theme's, taken before any style of
    // ours was set; dialog as for TrySetStyle. The light style is set first.
    AppearanceKeeper(QPalette platformPalette, std::function<void(const QString&)> dialog);

    // Nothing is read or set again while the choice stays the same: the
    // settings are applied after every change.
    void Apply(AlarmSettings::Appearance appearance);
    // The style set now: "Light" or "Night".
    QString Style() const { return style_; }

private:
    void SetStyle(const QString& name);

    const QPalette platformPalette_;
    const std::function<void(const QString&)> dialog_;
    AlarmSettings::Appearance appearance_ = AlarmSettings::Appearance::Light;
    QString style_;
    ColorSchemeWatcher* watcher_ = nullptr;
};
