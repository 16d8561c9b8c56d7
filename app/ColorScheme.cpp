/*
 * Works out whether the desktop prefers a dark look and listens for changes of that preference.
 * AskPortal, AskGSettings and ReadGtkSettings fetch a raw answer and hand it to the matching
 * SchemeFrom function, which only interprets it. Unknown from one source means that the next is
 * asked; DesktopPrefersDark walks them in order and ends with the palette, which always decides.
 * ColorSchemeWatcher reads the portal's signal with the same parser as the portal's reply, so both
 * give the same meaning to a value.
 */
#include "ColorScheme.h"

#include "DurableFile.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The portal names serve both the call in AskPortal and the watcher's subscription, so the two
// must keep matching. kColorScheme is also the name of the GNOME key.
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
// A portal still starting, or a hung one, costs the start no more than this.
constexpr int kLongestWaitMs = 500;
constexpr qint64 kLongestSettingsBytes = 64 * 1024;

ColorScheme AskPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return ColorScheme::Unknown;
    // Read rather than ReadOne: the portals of older desktops have only Read.
    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kPortalSettings,
                                                       QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    // Blocks the calling thread without running its event loop. A timeout comes back as an error
    // message, so the check of the type covers it along with a missing portal.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kLongestWaitMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return ColorScheme::Unknown;
    return SchemeFromPortal(reply.arguments().constFirst());
}

ColorScheme AskGSettings()
{
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        return ColorScheme::Unknown;
    QProcess process;
    process.start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                              kColorScheme});
    // False also when the program could not be started. After a kill the second wait collects the
    // child, so none is still running when process is destroyed.
    if (!process.waitForFinished(kLongestWaitMs)) {
        process.kill();
        process.waitForFinished();
        return ColorScheme::Unknown;
    }
    // The exit code means something only after a normal exit. gsettings fails with a non-zero code
    // when the schema or the key is not installed.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return ColorScheme::Unknown;
    return SchemeFromGSettings(process.readAllStandardOutput());
}

ColorScheme ReadGtkSettings()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // GTK 4's file goes first; GTK 3's is read only when that one is absent, unreadable or states
    // no preference.
    for (const char* gtk : {"gtk-4.0", "gtk-3.0"}) {
        try {
            const std::optional<QByteArray> ini =
                ReadSmallFile(config + u'/' + QLatin1String(gtk) + QStringLiteral("/settings.ini"),
                              kLongestSettingsBytes);
            if (!ini)
                continue;
            if (const ColorScheme scheme = SchemeFromGtkSettings(*ini);
                scheme != ColorScheme::Unknown)
                return scheme;
        } catch (const FileFailure&) {
            // Not a file to go by.
        }
    }
    return ColorScheme::Unknown;
}

} // namespace

ColorScheme SchemeFromPortal(const QVariant& value)
{
    // Peels as many layers as there are, also none: Read wraps the number in more than one
    // variant, while the signal's value has already lost one. A variant holding a variant holding
    // 1 ends as 1, Dark.
    QVariant v = value;
    while (v.metaType() == QMetaType::fromType<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    bool number = false;
    const uint scheme = v.toUInt(&number);
    // A value that does not convert to a number is no answer, and neither is a number other than 1
    // or 2.
    if (!number)
        return ColorScheme::Unknown;
    return scheme == 1   ? ColorScheme::Dark
           : scheme == 2 ? ColorScheme::Light
                         : ColorScheme::Unknown;
}

ColorScheme SchemeFromGSettings(const QByteArray& output)
{
    const QByteArray value = output.trimmed();
    // gsettings prints the value in GVariant text form, so the single quotes are part of what is
    // compared.
    if (value == "'prefer-dark'")
        return ColorScheme::Dark;
    if (value == "'prefer-light'")
        return ColorScheme::Light;
    // 'default' is what a desktop that never set it says too.
    return ColorScheme::Unknown;
}

ColorScheme SchemeFromGtkSettings(const QByteArray& ini)
{
    // Keys count only under [Settings]; each heading turns this on or off for the lines after it.
    bool inSettings = false;
    ColorScheme byTheme = ColorScheme::Unknown;
    for (const QByteArray& raw : ini.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inSettings = line == "[Settings]";
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!inSettings || eq < 0 || line.startsWith('#'))
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed().toLower();
        if (key == "gtk-application-prefer-dark-theme") {
            // A switch set to true settles the matter at once, whatever the theme's name.
            if (value == "1" || value == "true")
                return ColorScheme::Dark;
            // A switch set to false is weaker than a theme's name and only fills a gap. With the
            // switch at 0 and the theme "Adwaita-dark" the result is Dark in either order: the
            // name overwrites Light, or is already there and stays.
            if (value == "0" || value == "false")
                byTheme = byTheme == ColorScheme::Unknown ? ColorScheme::Light : byTheme;
        } else if (key == "gtk-theme-name" && !value.isEmpty()) {
            // The value was lowered above, so "Dark" in any case matches. The last theme name in
            // the file wins.
            byTheme = value.contains("dark") ? ColorScheme::Dark : ColorScheme::Light;
        }
    }
    return byTheme;
}

ColorScheme SchemeFromPalette(const QPalette& palette)
{
    // A window of #202020 (lightness 32) under text of #f0f0f0 (240) is Dark. Equal lightness
    // counts as Light.
    return palette.color(QPalette::Window).lightness() <
                   palette.color(QPalette::WindowText).lightness()
               ? ColorScheme::Dark
               : ColorScheme::Light;
}

bool DesktopPrefersDark(const QPalette& platformPalette)
{
    // Each source is asked only after those before it gave Unknown, so no gsettings process is
    // started when the portal answers.
    for (ColorScheme (*ask)() : {AskPortal, AskGSettings, ReadGtkSettings}) {
        if (const ColorScheme scheme = ask(); scheme != ColorScheme::Unknown)
            return scheme == ColorScheme::Dark;
    }
    return SchemeFromPalette(platformPalette) == ColorScheme::Dark;
}

ColorSchemeWatcher::ColorSchemeWatcher(QObject* parent) : QObject(parent)
{
    // D-Bus names its receiver by slot; there is no function-pointer form.
    QDBusConnection::sessionBus().connect(kPortal, kPortalPath, kPortalSettings,
                                          QStringLiteral("SettingChanged"), this,
                                          SLOT(SettingChanged(QString, QString, QDBusVariant)));
}

void ColorSchemeWatcher::SettingChanged(const QString& group, const QString& key,
                                        const QDBusVariant& value)
{
    // The portal sends this signal for its other settings too. An Unknown value is passed on as it
    // is, and the receiver decides what it means.
    if (group == kAppearance && key == kColorScheme)
        emit Changed(SchemeFromPortal(value.variant()));
}
