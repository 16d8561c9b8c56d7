/*
 * Switches the autostart entry on and off for made-up executables and checks both the desktop file
 * left on disk and the answer AutostartEnabled gives about it. The fixture points XDG_CONFIG_HOME
 * into the temporary root, so the functions under test and the path helpers here meet at the same
 * entry file. Some tests let SetAutostart write that file and read it back through the desktop
 * entry parsers, while others write it by hand and only ask whether it counts. The last ones move
 * or block the config folder to see where the entry goes and how failure is reported.
 */
#include "Autostart.h"
#include "DesktopEntryFiles.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

namespace {

// A private home whose XDG_CONFIG_HOME is a folder of its own.
class AutostartTest : public PrivateHomeTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, so the value set on the next line is the one that stands
        // when the test body runs.
        PrivateHomeTest::SetUp();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config()));
    }

    // Only names the folder and does not make it; FailuresGiveFalse relies on it being absent at
    // the start.
    QString Config() const { return root_.filePath(QStringLiteral("config")); }
    QString Entry() const { return Config() + u"/autostart/Vellidor.desktop"; }

    // Replaces the whole entry, since WriteOnly truncates, so one case leaves nothing for the
    // next. The file is closed when it goes out of scope, which puts the text on disk before the
    // caller asks about it.
    void WriteEntry(const QString& text)
    {
        ASSERT_TRUE(QDir().mkpath(Config() + u"/autostart"));
        QFile file(Entry());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
};

class AutostartPathTest : public AutostartTest, public ::testing::WithParamInterface<const char*>
{};

TEST_P(AutostartPathTest, EntryIsValidStartsThisExecutableAndGoesAway)
{
    const QString exe = MakeExecutable(QString::fromUtf8(GetParam()));
    // This second executable is made too, so the false answer for it below comes from its path and
    // not from a missing file.
    const QString other = MakeExecutable(QStringLiteral("other/vellidor"));
    EXPECT_FALSE(AutostartEnabled(exe));

    ASSERT_TRUE(SetAutostart(exe, true));
    EXPECT_EQ(AutostartEntryPath(), Entry());
    EXPECT_EQ(ValidateDesktopFile(Entry()), QString());
    const QHash<QString, QString> values = ReadDesktopEntry(Entry());
    EXPECT_EQ(values.value(QStringLiteral("Type")), u"Application");
    EXPECT_EQ(values.value(QStringLiteral("X-GNOME-Autostart-enabled")), u"true");
    const std::optional<QStringList> exec = ParseDesktopExec(values.value(QStringLiteral("Exec")));
    ASSERT_TRUE(exec) << values.value(QStringLiteral("Exec")).toStdString();
    // Parsing must undo the quoting exactly: a path with blanks, quotes or percent signs comes
    // back as one argument, followed by the switch as the second.
    EXPECT_EQ(*exec, (QStringList{exe, QStringLiteral("--autostart")}));
    // The session skips the entry once the program is gone.
    EXPECT_EQ(values.value(QStringLiteral("TryExec")), exe);
    EXPECT_TRUE(AutostartEnabled(exe));
    EXPECT_FALSE(AutostartEnabled(other));

    ASSERT_TRUE(SetAutostart(exe, false));
    EXPECT_FALSE(QFileInfo::exists(Entry()));
    EXPECT_FALSE(AutostartEnabled(exe));
    // Switching off what is off already is no failure.
    EXPECT_TRUE(SetAutostart(exe, false));
}

// With no name generator given, the cases are named by their index, so a value inserted in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Paths, AutostartPathTest,
                         ::testing::Values("bin/vellidor", "with blanks/my alarm", "quote\"d/it's",
                                           "back\\slash/a\\b", "$HOME/`date`;$(id)", "100%/%f %%u",
                                           "闹钟/闹钟 程序", "shell/a|b&c>d<e*f?g#h~i(j)",
                                           " lead/tab\there"));

// Entries found in the folder, written by a desktop's settings or by hand.
TEST_F(AutostartTest, OnlyAnEntryThatIsOnAndStartsThisExecutableCounts)
{
    const QString exe = MakeExecutable(QStringLiteral("bin/vellidor"));
    const QString other = MakeExecutable(QStringLiteral("other/vellidor"));
    const QString link = root_.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(exe, link));
    const QString head = QStringLiteral("[Desktop Entry]\nType=Application\nName=Vellidor\n");
    struct Case
    {
        const char* what;
        QString text;
        bool enabled;
    };
    // The head leaves the [Desktop Entry] group open, so an appended Exec belongs to it unless
    // another group header comes first, as in the "another group" case.
    const Case cases[] = {
        {"plain path", head + u"Exec=" + exe + u" --autostart\n", true},
        {"quoted path, no switch", head + u"Exec=\"" + exe + u"\"\n", true},
        {"through a link", head + u"Exec=" + link + u"\n", true},
        {"carriage returns",
         QString(head + u"Exec=" + exe + u"\n")
             .replace(QStringLiteral("\n"), QStringLiteral("\r\n")),
         true},
        {"another copy", head + u"Exec=" + other + u" --autostart\n", false},
        {"hidden", head + u"Exec=" + exe + u"\nHidden=true\n", false},
        {"switched off", head + u"Exec=" + exe + u"\nX-GNOME-Autostart-enabled=false\n", false},
        {"Exec in another group", head + u"[Desktop Action x]\nName=x\nExec=" + exe + u"\n", false},
        {"not an application", QStringLiteral("[Desktop Entry]\nType=Link\nExec=") + exe, false},
        {"unterminated quote", head + u"Exec=\"" + exe + u"\n", false},
        {"empty", QString(), false},
    };
    for (const Case& c : cases) {
        WriteEntry(c.text);
        EXPECT_EQ(AutostartEnabled(exe), c.enabled) << c.what;
    }
}

TEST_F(AutostartTest, SwitchingOffLeavesAnotherCopysEntry)
{
    const QString exe = MakeExecutable(QStringLiteral("bin/vellidor"));
    const QString other = MakeExecutable(QStringLiteral("other/vellidor"));
    ASSERT_TRUE(SetAutostart(other, true));
    // True although nothing is removed: an entry that starts another copy counts as already off
    // for this one.
    EXPECT_TRUE(SetAutostart(exe, false));
    EXPECT_TRUE(AutostartEnabled(other));
    // Switching on takes the entry over.
    ASSERT_TRUE(SetAutostart(exe, true));
    EXPECT_TRUE(AutostartEnabled(exe));
    EXPECT_FALSE(AutostartEnabled(other));
}

TEST_F(AutostartTest, FolderFollowsTheConfigVariableAndIgnoresARelativeOne)
{
    const QString exe = MakeExecutable(QStringLiteral("bin/vellidor"));
    for (const char* value : {"", "relative/config"}) {
        qputenv("XDG_CONFIG_HOME", value);
        const QString expected =
            root_.filePath(QStringLiteral("home/.config/autostart/Vellidor.desktop"));
        ASSERT_TRUE(SetAutostart(exe, true)) << value;
        EXPECT_TRUE(QFileInfo(expected).isFile()) << value;
        EXPECT_TRUE(AutostartEnabled(exe)) << value;
        ASSERT_TRUE(SetAutostart(exe, false)) << value;
        EXPECT_FALSE(QFileInfo::exists(expected)) << value;
    }
    // A relative value taken literally would have made its folder below the current directory.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("relative"))));
}

TEST_F(AutostartTest, FailuresGiveFalse)
{
    const QString exe = MakeExecutable(QStringLiteral("bin/vellidor"));
    EXPECT_FALSE(SetAutostart(QString(), true));
    EXPECT_FALSE(SetAutostart(root_.filePath(QStringLiteral("bin/none")), true));
    EXPECT_FALSE(SetAutostart(root_.filePath(QStringLiteral("bin")), true));
    // The three refusals above must come before the config folder is made, so a bad executable
    // leaves nothing behind.
    EXPECT_FALSE(QFileInfo::exists(Config()));
    EXPECT_FALSE(AutostartEnabled(QString()));

    // A file where the folder belongs stops root as well.
    QFile blocker(Config());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(SetAutostart(exe, true));
    EXPECT_FALSE(AutostartEnabled(exe));

    // So does a folder of the entry's name, which cannot be removed as a file.
    ASSERT_TRUE(QFile::remove(Config()));
    // Makes a folder at the entry's own path, parents included; the blocking file had to go first.
    ASSERT_TRUE(QDir().mkpath(Entry()));
    EXPECT_FALSE(SetAutostart(exe, true));
    // Unlike a missing entry, where switching off succeeds, one that cannot be removed is reported
    // as a failure.
    EXPECT_FALSE(SetAutostart(exe, false));
    EXPECT_TRUE(QFileInfo(Entry()).isDir());
}

} // namespace
