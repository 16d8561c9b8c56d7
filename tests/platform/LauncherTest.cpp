#include "QtPrinters.h"
#include "Unit_Shortcuts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

namespace {

// Reads a Desktop Entry back the way a desktop does.
struct ParsedEntry
{
    QHash<QString, QString> values; // keys of [Desktop Entry], string escapes decoded
};

QString UnescapeValue(const QString& raw)
{
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != u'\\' || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        const QChar next = raw[++i];
        if (next == u's') {
            value += u' ';
        } else if (next == u'n') {
            value += u'\n';
        } else if (next == u't') {
            value += u'\t';
        } else if (next == u'r') {
            value += u'\r';
        } else if (next == u'\\') {
            value += u'\\';
        } else {
            ADD_FAILURE() << "undefined escape \\" << QString(next).toStdString();
        }
    }
    return value;
}

ParsedEntry ReadEntry(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    ParsedEntry entry;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    EXPECT_EQ(lines.value(0), u"[Desktop Entry]");
    for (const QString& line : lines.mid(1)) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0) {
            entry.values.insert(line.left(equals).trimmed(), UnescapeValue(line.mid(equals + 1)));
        }
    }
    return entry;
}

// Splits a decoded Exec value into arguments by the Desktop Entry quoting
// rules; nullopt when it breaks them or uses a field code.
std::optional<QStringList> ParseExec(const QString& exec)
{
    const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList arguments;
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == u' ') {
            if (inArgument) {
                arguments << current;
                current.clear();
                inArgument = false;
            }
            continue;
        }
        inArgument = true;
        if (c == u'"') {
            for (++i;; ++i) {
                if (i >= exec.size()) {
                    return std::nullopt; // unterminated quote
                }
                if (exec[i] == u'"') {
                    break;
                }
                if (exec[i] == u'\\') {
                    if (i + 1 >= exec.size() || !QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                        return std::nullopt;
                    }
                    ++i;
                }
                if (exec[i] == u'%') {
                    if (i + 1 >= exec.size() || exec[i + 1] != u'%') {
                        return std::nullopt;
                    }
                    ++i;
                }
                current += exec[i];
            }
        } else if (c == u'%') {
            if (i + 1 >= exec.size() || exec[i + 1] != u'%') {
                return std::nullopt;
            }
            current += exec[++i];
        } else if (reserved.contains(c)) {
            return std::nullopt; // must have been quoted
        } else {
            current += c;
        }
    }
    if (inArgument) {
        arguments << current;
    }
    return arguments;
}

// desktop-file-validate's complaints; empty when it accepts the file silently.
QString Validate(const QString& path)
{
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("desktop-file-validate"), {path});
    if (!validator.waitForFinished(30000)) {
        return QStringLiteral("desktop-file-validate did not run");
    }
    const QString output = QString::fromUtf8(validator.readAll()).trimmed();
    if (validator.exitStatus() != QProcess::NormalExit || validator.exitCode() != 0) {
        return QStringLiteral("exit %1: %2").arg(validator.exitCode()).arg(output);
    }
    return output;
}

// A private home: HOME and the XDG variables point into a temporary folder.
class LauncherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        for (const char* name : kVariables) {
            saved_.push_back(qEnvironmentVariableIsSet(name)
                                 ? std::optional<QByteArray>(qgetenv(name))
                                 : std::nullopt);
            qunsetenv(name);
        }
        home_ = root_.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(home_));
        qputenv("HOME", QFile::encodeName(home_));
    }

    void TearDown() override
    {
        for (size_t i = 0; i < std::size(kVariables); ++i) {
            if (saved_[i]) {
                qputenv(kVariables[i], *saved_[i]);
            } else {
                qunsetenv(kVariables[i]);
            }
        }
    }

    // An executable file at root/<relative>.
    QString MakeTarget(const QString& relative)
    {
        const QString path = root_.filePath(relative);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        EXPECT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
        return path;
    }

    QString MakeDir(const QString& relative)
    {
        const QString path = root_.filePath(relative);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    // Every launcher anywhere under the private root.
    QStringList AllLaunchers() const
    {
        QStringList found;
        QDirIterator it(root_.path(), {QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found << it.next();
        }
        return found;
    }

    // The launcher at path is valid and starts exactly target from its folder.
    void ExpectLaunches(const QString& path, const QString& target, const QString& name)
    {
        ASSERT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
        EXPECT_EQ(Validate(path), QString());
        EXPECT_TRUE(QFileInfo(path).permissions().testFlags(
            QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
        const ParsedEntry entry = ReadEntry(path);
        EXPECT_EQ(entry.values.value(QStringLiteral("Type")), u"Application");
        EXPECT_EQ(entry.values.value(QStringLiteral("Name")), name);
        const std::optional<QStringList> exec =
            ParseExec(entry.values.value(QStringLiteral("Exec")));
        ASSERT_TRUE(exec.has_value()) << entry.values.value("Exec").toStdString();
        EXPECT_EQ(*exec, QStringList{target});
        EXPECT_EQ(entry.values.value(QStringLiteral("Path")),
                  QFileInfo(target).absolutePath() + u'/');
    }

    static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    QTemporaryDir root_;
    QString home_;
    std::vector<std::optional<QByteArray>> saved_;
};

struct TargetCase
{
    const char* folder; // below the private root
    const char* file;
    const char* name;
};

void PrintTo(const TargetCase& c, std::ostream* out)
{
    *out << c.folder << '/' << c.file << " as " << c.name;
}

class LauncherTargetTest : public LauncherTest, public ::testing::WithParamInterface<TargetCase>
{};

TEST_P(LauncherTargetTest, EntryIsValidAndExecGivesBackTheTarget)
{
    const TargetCase& c = GetParam();
    const QString target =
        MakeTarget(QString::fromUtf8(c.folder) + u'/' + QString::fromUtf8(c.file));
    const QString out = MakeDir(QStringLiteral("out"));
    const QString name = QString::fromUtf8(c.name);

    ASSERT_TRUE(CreateAppShortcut(target, name, out, ShortcutFolder::None));
    ExpectLaunches(out + u'/' + name + u".desktop", target, name);
}

INSTANTIATE_TEST_SUITE_P(Targets, LauncherTargetTest,
                         ::testing::Values(TargetCase{"plain", "vellidor", "Vellidor"},
                                           TargetCase{"with blanks", "my alarm", "Vellidor"},
                                           TargetCase{"quote\"d", "it's", "Vellidor"},
                                           TargetCase{"back\\slash", "a\\b", "Vellidor"},
                                           TargetCase{"$HOME", "`date`;$(id)", "Vellidor"},
                                           TargetCase{"100%", "%f %%u", "Vellidor"},
                                           TargetCase{"闹钟", "闹钟 程序", "闹钟"},
                                           TargetCase{"shell", "a|b&c>d<e*f?g#h~i(j)",
                                                      "Name with = and \\"},
                                           TargetCase{" lead", "tab\there", " leading blank"}));

TEST_F(LauncherTest, EmptyNameTakesTheTargetsNameWithoutItsLastExtension)
{
    const QString out = MakeDir(QStringLiteral("out"));
    const QString target = MakeTarget(QStringLiteral("bin/my.alarm.sh"));
    ASSERT_TRUE(CreateAppShortcut(target, QString(), out, ShortcutFolder::None));
    ExpectLaunches(out + u"/my.alarm.desktop", target, QStringLiteral("my.alarm"));
}

TEST_F(LauncherTest, FolderWithTrailingSlashesAndExistingFileIsReplaced)
{
    const QString out = MakeDir(QStringLiteral("out"));
    const QString first = MakeTarget(QStringLiteral("one/vellidor"));
    const QString second = MakeTarget(QStringLiteral("two/vellidor"));
    ASSERT_TRUE(
        CreateAppShortcut(first, QStringLiteral("Vellidor"), out + u"/", ShortcutFolder::None));
    ASSERT_TRUE(
        CreateAppShortcut(second, QStringLiteral("Vellidor"), out + u"//", ShortcutFolder::None));
    EXPECT_EQ(AllLaunchers(), QStringList{out + u"/Vellidor.desktop"});
    ExpectLaunches(out + u"/Vellidor.desktop", second, QStringLiteral("Vellidor"));
}

TEST_F(LauncherTest, IconBesideTheTargetIsUsedByPathElseByName)
{
    const QString out = MakeDir(QStringLiteral("out"));
    const QString bare = MakeTarget(QStringLiteral("bare/vellidor"));
    const QString withIcon = MakeTarget(QStringLiteral("icon dir/vellidor"));
    QFile icon(root_.filePath(QStringLiteral("icon dir/vellidor.png")));
    ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
    icon.close();

    ASSERT_TRUE(CreateAppShortcut(bare, QStringLiteral("a"), out, ShortcutFolder::None));
    ASSERT_TRUE(CreateAppShortcut(withIcon, QStringLiteral("b"), out, ShortcutFolder::None));
    EXPECT_EQ(ReadEntry(out + u"/a.desktop").values.value(QStringLiteral("Icon")), u"vellidor");
    EXPECT_EQ(ReadEntry(out + u"/b.desktop").values.value(QStringLiteral("Icon")),
              QFileInfo(icon).absoluteFilePath());
    EXPECT_EQ(Validate(out + u"/b.desktop"), QString());
}

TEST_F(LauncherTest, RefusalsWriteNothing)
{
    const QString out = MakeDir(QStringLiteral("out"));
    const QString target = MakeTarget(QStringLiteral("bin/vellidor"));
    const QString missing = root_.filePath(QStringLiteral("nowhere"));
    struct Case
    {
        const char* what;
        QString target;
        QString name;
        QString folder;
        int csidl;
    };
    const Case cases[] = {
        {"missing target", root_.filePath(QStringLiteral("bin/none")), "V", out, -1},
        {"target is a folder", root_.filePath(QStringLiteral("bin")), "V", out, -1},
        {"missing folder", target, "V", missing, -1},
        {"missing folder with slash", target, "V", missing + u'/', -1},
        {"folder is a file", target, "V", target, -1},
        {"name leaves the folder", target, "../escaped", out, -1},
        {"name with a sub-folder", target, "sub/V", out, -1},
        {"unknown special folder", target, "V", QString(), 5},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(CreateAppShortcut(c.target, c.name, c.folder, c.csidl)) << c.what;
    }
    EXPECT_EQ(AllLaunchers(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(LauncherTest, UnwritableFolderGivesFalse)
{
    const QString out = MakeDir(QStringLiteral("locked"));
    const QString target = MakeTarget(QStringLiteral("bin/vellidor"));
    // Root may write anywhere; then there is nothing to refuse.
    ASSERT_TRUE(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QFile probe(out + u"/probe");
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    }
    EXPECT_FALSE(CreateAppShortcut(target, QStringLiteral("V"), out, ShortcutFolder::None));
    EXPECT_EQ(AllLaunchers(), QStringList());
}

TEST_F(LauncherTest, FailedSaveGivesFalseAndLeavesWhatWasThere)
{
    const QString out = MakeDir(QStringLiteral("out"));
    const QString target = MakeTarget(QStringLiteral("bin/vellidor"));
    // A folder of the launcher's name cannot be replaced by a file, whoever runs this.
    ASSERT_TRUE(QDir().mkpath(out + u"/V.desktop"));
    EXPECT_FALSE(CreateAppShortcut(target, QStringLiteral("V"), out, ShortcutFolder::None));
    EXPECT_TRUE(QFileInfo(out + u"/V.desktop").isDir());
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("V.desktop")});
}

struct SpecialCase
{
    const char* what;
    int csidl;
    const char* folder;        // given folder (used with csidl -1 only when not empty)
    const char* userDirs;      // contents of user-dirs.dirs, or nullptr for none
    bool xdgVariables;         // set XDG_CONFIG_HOME / XDG_DATA_HOME
    const char* expectedBelow; // launcher's folder below the private root
};

void PrintTo(const SpecialCase& c, std::ostream* out)
{
    *out << c.what;
}

class LauncherSpecialFolderTest : public LauncherTest,
                                  public ::testing::WithParamInterface<SpecialCase>
{};

TEST_P(LauncherSpecialFolderTest, WrittenIntoTheFolderWhichIsCreatedIfMissing)
{
    const SpecialCase& c = GetParam();
    const QString configHome =
        c.xdgVariables ? root_.filePath(QStringLiteral("cfg")) : home_ + u"/.config";
    if (c.xdgVariables) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root_.filePath(QStringLiteral("data"))));
    }
    if (c.userDirs) {
        ASSERT_TRUE(QDir().mkpath(configHome));
        QFile dirs(configHome + u"/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(c.userDirs);
    }
    const QString target = MakeTarget(QStringLiteral("bin/vellidor"));
    ASSERT_TRUE(
        CreateAppShortcut(target, QStringLiteral("Vellidor"), QString::fromUtf8(c.folder), c.csidl))
        << c.what;
    const QString expected =
        root_.filePath(QString::fromUtf8(c.expectedBelow)) + u"/Vellidor.desktop";
    EXPECT_EQ(AllLaunchers(), QStringList{expected}) << c.what;
    ExpectLaunches(expected, target, QStringLiteral("Vellidor"));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LauncherSpecialFolderTest,
    ::testing::Values(
        SpecialCase{"no user-dirs", 0, "", nullptr, false, "home/Desktop"},
        SpecialCase{"empty folder and -1", -1, "", nullptr, false, "home/Desktop"},
        SpecialCase{"localised desktop", 0, "",
                    "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n"
                    "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n",
                    true, "home/桌面"},
        SpecialCase{
            "absolute desktop with escapes", 0, "",
            "XDG_DESKTOP_DIR=\"$HOME/first\"\n  XDG_DESKTOP_DIR=\"$HOME/my \\\"desk\\\"\"\n", false,
            "home/my \"desk\""},
        SpecialCase{"unusable entry falls back", 0, "", "XDG_DESKTOP_DIR=\"relative/x\"\n", false,
                    "home/Desktop"},
        SpecialCase{"applications, default", 2, "", nullptr, false,
                    "home/.local/share/applications"},
        SpecialCase{"applications, XDG_DATA_HOME", 2, "", nullptr, true, "data/applications"},
        SpecialCase{"autostart, default", 7, "", nullptr, false, "home/.config/autostart"},
        SpecialCase{"autostart, XDG_CONFIG_HOME", 7, "", nullptr, true, "cfg/autostart"},
        SpecialCase{"special code wins over a folder", 2, "/nowhere", nullptr, false,
                    "home/.local/share/applications"}));

} // namespace
