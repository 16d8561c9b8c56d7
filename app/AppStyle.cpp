/*
 * Finds a palette file by name, parses it and puts its colours on the running application over the
 * Fusion style. TrySetStyle runs the chain: FindStyleFile gives the path, ReadStylePalette turns
 * the bytes into a QPalette, and the application is left untouched unless both succeed.
 * AppearanceKeeper sits above it and picks "Light" or "Night" from the setting and, for System,
 * from DesktopPrefersDark at first and the watcher's signal afterwards.
 */
#include "AppStyle.h"

#include "ColorScheme.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QStyle>
#include <QStyleFactory>

#include <utility>

// A palette rather than a style sheet: a sheet makes every widget go through
// the sheet's style, which costs start-up time and memory for a look Fusion
// draws from the palette alone.

QString FindStyleFile(const QString& name, const QString& folder)
{
    // Compared by hand: a name filter would compile a regular expression,
    // which costs time and memory at start.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    // The list is sorted by name, so the first match wins where two names differ only in case.
    for (const QFileInfo& file : files) {
        if (file.suffix().compare(u"palette", Qt::CaseInsensitive) == 0 &&
            file.completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
            return file.filePath();
    }
    return {};
}

std::optional<QPalette> ReadStylePalette(QByteArrayView text)
{
    const QMetaEnum groups = QMetaEnum::fromType<QPalette::ColorGroup>();
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    // The limit shuts out enumerators that are counts or stand for several groups: "All",
    // "Current" and "NColorGroups" are real keys, but none is below NColorGroups.
    const auto known = [](const QMetaEnum& names, const QByteArray& name, int limit) {
        bool ok = false;
        const int value = names.keyToValue(name.constData(), &ok);
        return ok && value >= 0 && value < limit ? value : -1;
    };
    QPalette palette;
    for (const QByteArray& line : text.toByteArray().split('\n')) {
        // simplified() folds tabs and runs of blanks and drops a trailing carriage return. A blank
        // line still splits into one empty field, so first() is valid.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.first().isEmpty() || fields.first().startsWith('#'))
            continue;
        if (fields.size() < 2 || fields.size() > 3)
            return std::nullopt;
        int group = QPalette::All;
        if (fields.size() == 3) {
            group = known(groups, fields[0], QPalette::NColorGroups);
            if (group < 0)
                return std::nullopt;
        }
        // The role is the last field but one in both forms: fields[0] in "Text #808080", fields[1]
        // in "Disabled Text #808080".
        const int role = known(roles, fields[fields.size() - 2], QPalette::NColorRoles);
        // fromString also takes colour names such as "red"; the test for '#' below refuses them.
        const QColor colour = QColor::fromString(QLatin1StringView(fields.last()));
        if (role < 0 || !fields.last().startsWith('#') || !colour.isValid())
            return std::nullopt;
        // Later lines win: a line for all groups overwrites an earlier one for a single group, so
        // the single group's line has to come after it.
        palette.setColor(QPalette::ColorGroup(group), QPalette::ColorRole(role), colour);
    }
    return palette;
}

bool TrySetStyle(const QString& name, const std::function<void(const QString&)>& dialog,
                 const QString& folder)
{
    const QString path = FindStyleFile(name, folder);
    QFile file(path);
    std::optional<QPalette> palette;
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
        palette = ReadStylePalette(file.readAll());
    if (!palette) {
        if (dialog)
            dialog(QStringLiteral("Style '%1' not found").arg(name));
        return false;
    }
    // Fusion draws every control from the palette, so the look is the same
    // on every desktop. Set once: a new style polishes every control again.
    const QString fusionName = QStringLiteral("Fusion");
    if (QApplication::style()->name().compare(fusionName, Qt::CaseInsensitive) != 0) {
        if (QStyle* fusion = QStyleFactory::create(fusionName))
            QApplication::setStyle(fusion); // the application takes ownership
    }
    QApplication::setPalette(*palette);
    return true;
}

AppearanceKeeper::AppearanceKeeper(QPalette platformPalette,
                                   std::function<void(const QString&)> dialog)
    : platformPalette_(std::move(platformPalette)), dialog_(std::move(dialog))
{
    // Agrees with the initial appearance_, so a first Apply(Light) has nothing to do. style_ is
    // still empty here, so SetStyle does not return early.
    SetStyle(QStringLiteral("Light"));
}

void AppearanceKeeper::Apply(AlarmSettings::Appearance appearance)
{
    if (appearance == appearance_)
        return;
    appearance_ = appearance;
    if (appearance != AlarmSettings::Appearance::System) {
        SetStyle(QStringLiteral("Light"));
        return;
    }
    // Asked afresh each time System is chosen, because the watcher tells only of changes and those
    // made under another choice were ignored.
    SetStyle(DesktopPrefersDark(platformPalette_) ? QStringLiteral("Night")
                                                  : QStringLiteral("Light"));
    // Made on the first choice of System and then kept, which is why the handler checks
    // appearance_ again.
    if (!watcher_) {
        watcher_ = new ColorSchemeWatcher(this);
        connect(watcher_, &ColorSchemeWatcher::Changed, this, [this](ColorScheme scheme) {
            if (appearance_ != AlarmSettings::Appearance::System)
                return;
            // A change to "no preference" arrives as Unknown; the whole chain of sources is then
            // asked again.
            const bool dark = scheme == ColorScheme::Unknown ? DesktopPrefersDark(platformPalette_)
                                                             : scheme == ColorScheme::Dark;
            SetStyle(dark ? QStringLiteral("Night") : QStringLiteral("Light"));
        });
    }
}

void AppearanceKeeper::SetStyle(const QString& name)
{
    if (name == style_)
        return;
    // Kept whether or not the style could be set, so the same name is not tried again until
    // another has been asked for.
    style_ = name;
    TrySetStyle(name, dialog_);
}
