/*
 * Writes launchers with CreateAppShortcut below a private root, then reads them back from disk.
 * ExpectLaunches holds the full set of demands on a good launcher, and AllLaunchers searches the
 * whole root, so the tests also notice files written in the wrong place or left by a refused call.
 * The parameterised suites cover awkward characters in paths and names, and the choice of the
 * special folders from HOME, the XDG variables and user-dirs.dirs. Tests that change permissions,
 * the environment or the current folder do so before the call they check.
 */
#include "Autostart.h"
#include "DesktopEntryFiles.h"
#include "QtPrinters.h"
#include "Unit_Shortcuts.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <optional>

namespace {

// Adds to the private home the folder, search and launcher checks that the suites below share.
class LauncherTest : public PrivateHomeTest
{
protected:
    QString MakeDir(const QString& relative)
    {
        const QString path = root_.filePath(relative);
        // mkpath makes missing parents and also succeeds for a folder that is already there.
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    // Every launcher anywhere under the private root.
    QStringList AllLaunchers() const
    {
        QStringList found;
        // Hidden is needed to enter folders such as .config and .local, where some launchers
        // belong. Files leaves out a folder that happens to be named like a launcher. The order is
        // not fixed, so callers compare with lists of at most one path.
        QDirIterator it(root_.path(), {QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found << it.next();
        }
        return found;
    }

    // The launcher at path is valid, starts exactly target from its folder,
    // and is skipped where target is missing.
    void ExpectLaunches(const QString& path, const QString& target, const QString& name)
    {
        // A failed ASSERT leaves only this function; the calling test goes on with its next line.
        ASSERT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
        // An empty answer means that the validator had no complaint.
        EXPECT_EQ(ValidateDesktopFile(path), QString());
        EXPECT_TRUE(QFileInfo(path).permissions().testFlags(
            QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
        const QHash<QString, QString> entry = ReadDesktopEntry(path);
        EXPECT_EQ(entry.value(QStringLiteral("Type")), u"Application");
        EXPECT_EQ(entry.value(QStringLiteral("Name")), name);
        // Exec is parsed back into arguments instead of being compared as text, so the check does
        // not depend on how the value was quoted. One argument equal to target proves that blanks,
        // quotes and percent signs neither split nor changed it.
        const std::optional<QStringList> exec =
            ParseDesktopExec(entry.value(QStringLiteral("Exec")));
        ASSERT_TRUE(exec.has_value()) << entry.value("Exec").toStdString();
        EXPECT_EQ(*exec, QStringList{target});
        // By its full path, so that desktops skip the launcher once the
        // program is gone, whatever PATH holds.
        EXPECT_EQ(entry.value(QStringLiteral("TryExec")), QFileInfo(target).absoluteFilePath());
        // The closing slash is part of what is expected: a target /r/plain/vellidor needs Path to
        // be /r/plain/.
        EXPECT_EQ(entry.value(QStringLiteral("Path")), QFileInfo(target).absolutePath() + u'/');
    }
};

// A target to be made at folder/file, and the name to give its launcher.
struct TargetCase
{
    const char* folder; // below the private root
    const char* file;
    const char* name;
};

// Found by gtest through the argument's namespace; without it a failing case would be shown as raw
// bytes.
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
        MakeExecutable(QString::fromUtf8(c.folder) + u'/' + QString::fromUtf8(c.file));
    const QString out = MakeDir(QStringLiteral("out"));
    const QString name = QString::fromUtf8(c.name);

    ASSERT_TRUE(CreateAppShortcut(target, name, out, ShortcutFolder::None));
    // The name has to come back twice, as the file's name and as the Name entry.
    ExpectLaunches(out + u'/' + name + u".desktop", target, name);
}

// Each row holds characters that mean something in a desktop entry or to a shell. A percent sign
// starts a field code in Exec, so "%f" has to be written as "%%f" to come back as it was; "$HOME"
// and the backquotes must stay plain text; a leading blank would be trimmed from a value if it
// were not escaped.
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
    // Two dots tell the possible rules apart: dropping the last extension gives "my.alarm",
    // cutting at the first dot would give "my".
    const QString target = MakeExecutable(QStringLiteral("bin/my.alarm.sh"));
    ASSERT_TRUE(CreateAppShortcut(target, QString(), out, ShortcutFolder::None));
    ExpectLaunches(out + u"/my.alarm.desktop", target, QStringLiteral("my.alarm"));
}

TEST_F(LauncherTest, FolderWithTrailingSlashesAndExistingFileIsReplaced)
{
    const QString out = MakeDir(QStringLiteral("out"));
    const QString first = MakeExecutable(QStringLiteral("one/vellidor"));
    const QString second = MakeExecutable(QStringLiteral("two/vellidor"));
    ASSERT_TRUE(
        CreateAppShortcut(first, QStringLiteral("Vellidor"), out + u"/", ShortcutFolder::None));
    ASSERT_TRUE(
        CreateAppShortcut(second, QStringLiteral("Vellidor"), out + u"//", ShortcutFolder::None));
    // Both spellings of the folder must lead to the same file, so one launcher is left, and it has
    // to start the second target.
    EXPECT_EQ(AllLaunchers(), QStringList{out + u"/Vellidor.desktop"});
    ExpectLaunches(out + u"/Vellidor.desktop", second, QStringLiteral("Vellidor"));
}

// Written at every start: a launcher that says the same already is left as it
// is, file and all; one that differs in any way is replaced.
TEST_F(LauncherTest, AnUnchangedLauncherIsNotWrittenAgain)
{
    const QString out = MakeDir(QStringLiteral("out"));
    const QString first = MakeExecutable(QStringLiteral("one/vellidor"));
    const QString second = MakeExecutable(QStringLiteral("two/vellidor"));
    const QString path = out + u"/V.desktop";
    // A time that no fresh write can produce, so a rewrite is recognised without waiting for the
    // clock to move on. Being a whole second, it also survives file systems that keep coarse
    // times.
    const QDateTime longAgo(QDate(2001, 1, 1), QTime(0, 0));
    // Sets the launcher's time back, asks for it again and tells whether the time has changed
    // since. It also checks that the launcher is right afterwards, written or not.
    const auto writtenAgain = [&](const QString& target) {
        // ReadWrite keeps the contents; WriteOnly alone would empty the file and so force the very
        // rewrite being tested for.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        file.close();
        EXPECT_TRUE(CreateAppShortcut(target, QStringLiteral("V"), out, ShortcutFolder::None));
        ExpectLaunches(path, target, QStringLiteral("V"));
        return QFileInfo(path).lastModified() != longAgo;
    };
    ASSERT_TRUE(CreateAppShortcut(first, QStringLiteral("V"), out, ShortcutFolder::None));
    EXPECT_FALSE(writtenAgain(first));
    EXPECT_TRUE(writtenAgain(second)) << "another target";
    // Only the mode differs here, not a byte of the text, so comparing contents alone would not be
    // enough.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_TRUE(writtenAgain(second)) << "no longer marked executable";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("X-Extra=1\n");
    file.close();
    EXPECT_TRUE(writtenAgain(second)) << "a line added";
    // After the repair the launcher counts as unchanged again.
    EXPECT_FALSE(writtenAgain(second));
}

TEST_F(LauncherTest, IconBesideTheTargetIsUsedByPathElseByName)
{
    const QString out = MakeDir(QStringLiteral("out"));
    const QString bare = MakeExecutable(QStringLiteral("bare/vellidor"));
    const QString withIcon = MakeExecutable(QStringLiteral("icon dir/vellidor"));
    // The picture has the target's name and folder and stays empty: being there is enough for it
    // to be used.
    QFile icon(root_.filePath(QStringLiteral("icon dir/vellidor.png")));
    ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
    icon.close();

    ASSERT_TRUE(CreateAppShortcut(bare, QStringLiteral("a"), out, ShortcutFolder::None));
    ASSERT_TRUE(CreateAppShortcut(withIcon, QStringLiteral("b"), out, ShortcutFolder::None));
    // A bare name is left for the desktop to look up in its icon theme, while a full path names
    // one file.
    EXPECT_EQ(ReadDesktopEntry(out + u"/a.desktop").value(QStringLiteral("Icon")), u"vellidor");
    EXPECT_EQ(ReadDesktopEntry(out + u"/b.desktop").value(QStringLiteral("Icon")),
              QFileInfo(icon).absoluteFilePath());
    EXPECT_EQ(ValidateDesktopFile(out + u"/b.desktop"), QString());
}

TEST_F(LauncherTest, RefusalsWriteNothing)
{
    const QString out = MakeDir(QStringLiteral("out"));
    const QString target = MakeExecutable(QStringLiteral("bin/vellidor"));
    const QString missing = root_.filePath(QStringLiteral("nowhere"));
    // The arguments of one call that has to be refused. Each row has a single thing wrong, so a
    // call that succeeds points at the check that is missing.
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
    // The search covers the whole root because "../escaped" would land beside out, not in it.
    EXPECT_EQ(AllLaunchers(), QStringList());
    // A missing folder given by the caller is refused, not created, unlike the special folders
    // further down.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// Without a home the folders below it are nobody's: as root they would be
// made under the root folder ("/Desktop").
TEST_F(LauncherTest, WithoutAHomeNothingIsWritten)
{
    const QString target = MakeExecutable(QStringLiteral("bin/vellidor"));
    // An empty folder of its own becomes the current one, so that anything written relative to it
    // can be seen at the end.
    const QString workFolder = MakeDir(QStringLiteral("work"));
    const QString oldWorkFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(workFolder));
    // Goes back however the test ends, so later tests do not run inside a folder that is removed
    // with the private root.
    const auto back = qScopeGuard([&] { QDir::setCurrent(oldWorkFolder); });
    const QString beforeRoot = QDir::rootPath() + u"Desktop/V.desktop";
    // The real root folder may already hold such a file, so the state before is kept and compared
    // instead of demanding that there is none.
    const bool rootHadOne = QFileInfo::exists(beforeRoot);
    for (const char* home : {"unset", "", "relative/home"}) {
        SCOPED_TRACE(home);
        // "unset" is only a marker for removing the variable; the empty string is a case of its
        // own, with HOME set but holding nothing.
        if (QByteArray(home) == "unset")
            qunsetenv("HOME");
        else
            qputenv("HOME", home);
        for (const int folder : {ShortcutFolder::None, ShortcutFolder::Desktop,
                                 ShortcutFolder::Programs, ShortcutFolder::Startup})
            EXPECT_FALSE(CreateAppShortcut(target, QStringLiteral("V"), QString(), folder))
                << folder;
        // Turning autostart on needs a place to write and fails, whereas turning it off has
        // already reached its goal and succeeds.
        EXPECT_FALSE(SetAutostart(target, true));
        EXPECT_FALSE(AutostartEnabled(target));
        EXPECT_TRUE(SetAutostart(target, false)) << "nothing to remove";
    }
    EXPECT_EQ(AllLaunchers(), QStringList());
    // A relative HOME taken from the current folder would have left a "relative" folder here.
    EXPECT_EQ(QDir(workFolder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    EXPECT_EQ(QFileInfo::exists(beforeRoot), rootHadOne);
}

TEST_F(LauncherTest, UnwritableFolderGivesFalse)
{
    const QString out = MakeDir(QStringLiteral("locked"));
    const QString target = MakeExecutable(QStringLiteral("bin/vellidor"));
    // Root may write anywhere; then there is nothing to refuse.
    ASSERT_TRUE(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // A trial write finds out whether the permissions bind this process, which also covers rights
    // other than those of user 0 that bypass them.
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
    const QString target = MakeExecutable(QStringLiteral("bin/vellidor"));
    // A folder of the launcher's name cannot be replaced by a file, whoever runs this.
    ASSERT_TRUE(QDir().mkpath(out + u"/V.desktop"));
    // The target, the name and the folder are all good, so the failure comes only when the
    // launcher is to take its final place.
    EXPECT_FALSE(CreateAppShortcut(target, QStringLiteral("V"), out, ShortcutFolder::None));
    EXPECT_TRUE(QFileInfo(out + u"/V.desktop").isDir());
    // Hidden entries are listed too, so a temporary file left over from the failed save would show
    // up.
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("V.desktop")});
}

// A request for a special folder, the settings it is made under and the place where the launcher
// must appear.
struct SpecialCase
{
    const char* what;
    // In the rows below 0 means the desktop, 2 the applications folder and 7 autostart; -1 with an
    // empty folder also gives the desktop.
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
    // user-dirs.dirs has to lie in the configuration folder that is in force, so this path follows
    // the variable set just below.
    const QString configHome =
        c.xdgVariables ? root_.filePath(QStringLiteral("cfg")) : home_ + u"/.config";
    if (c.xdgVariables) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root_.filePath(QStringLiteral("data"))));
    }
    if (c.userDirs) {
        // The configuration folder is made only for rows that need the file. Elsewhere
        // CreateAppShortcut has to make the missing folders itself.
        ASSERT_TRUE(QDir().mkpath(configHome));
        // Closed at the end of this block, which flushes the text before CreateAppShortcut runs.
        QFile dirs(configHome + u"/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(c.userDirs);
    }
    const QString target = MakeExecutable(QStringLiteral("bin/vellidor"));
    ASSERT_TRUE(
        CreateAppShortcut(target, QStringLiteral("Vellidor"), QString::fromUtf8(c.folder), c.csidl))
        << c.what;
    const QString expected =
        root_.filePath(QString::fromUtf8(c.expectedBelow)) + u"/Vellidor.desktop";
    // Exactly one launcher: a second copy in the default folder would fail here as well.
    EXPECT_EQ(AllLaunchers(), QStringList{expected}) << c.what;
    ExpectLaunches(expected, target, QStringLiteral("Vellidor"));
}

// The row with escapes has two desktop lines. The later one wins despite its leading blanks, and
// its \" becomes a plain quote, giving home/my "desk". A value that is neither absolute nor below
// $HOME, such as relative/x, is passed over for home/Desktop. In the last row the code 2 decides,
// and /nowhere is not used.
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
