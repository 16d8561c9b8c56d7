#include "Autostart.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

namespace {

// The [Desktop Entry] keys with string escapes decoded, as a desktop reads them.
QHash<QString, QString> ReadEntry(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QHash<QString, QString> values;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    EXPECT_EQ(lines.value(0), u"[Desktop Entry]");
    for (const QString& line : lines.mid(1)) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        QString value;
        const QString raw = line.mid(equals + 1);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == u'\\' && i + 1 < raw.size()) {
                const QChar next = raw[++i];
                const qsizetype known = QStringLiteral("sntr").indexOf(next);
                value += known < 0 ? next : QStringLiteral(" \n\t\r")[known];
            } else {
                value += raw[i];
            }
        }
        values.insert(line.left(equals), value);
    }
    return values;
}

// The arguments of an Exec value by the Desktop Entry quoting rules; nullopt
// when the value breaks them or uses a field code.
std::optional<QStringList> ParseExec(const QString& exec)
{
    const QString reserved = QStringLiteral("\t\n\"'\\><~|&;$*?#()`");
    QStringList arguments;
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == u' ') {
            if (inArgument)
                arguments << std::exchange(current, QString());
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == u'"') {
            for (++i;; ++i) {
                if (i >= exec.size())
                    return std::nullopt;
                if (exec[i] == u'"')
                    break;
                if (exec[i] == u'\\') {
                    if (i + 1 >= exec.size() || !QStringLiteral("\"`$\\").contains(exec[i + 1]))
                        return std::nullopt;
                    ++i;
                }
                if (exec[i] == u'%') {
                    if (i + 1 >= exec.size() || exec[i + 1] != u'%')
                        return std::nullopt;
                    ++i;
                }
                current += exec[i];
            }
        } else if (c == u'%' || reserved.contains(c)) {
            return std::nullopt;
        } else {
            current += c;
        }
    }
    if (inArgument)
        arguments << current;
    return arguments;
}

// desktop-file-validate's complaints; empty when it accepts the file silently.
QString Validate(const QString& path)
{
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("desktop-file-validate"), {path});
    if (!validator.waitForFinished(30000))
        return QStringLiteral("desktop-file-validate did not run");
    const QString output = QString::fromUtf8(validator.readAll()).trimmed();
    if (validator.exitStatus() != QProcess::NormalExit || validator.exitCode() != 0)
        return QStringLiteral("exit %1: %2").arg(validator.exitCode()).arg(output);
    return output;
}

// A private home: HOME and XDG_CONFIG_HOME point into a temporary folder.
class AutostartTest : public ::testing::Test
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
        ASSERT_TRUE(QDir().mkpath(root_.filePath(QStringLiteral("home"))));
        qputenv("HOME", QFile::encodeName(root_.filePath(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config()));
    }

    void TearDown() override
    {
        for (size_t i = 0; i < std::size(kVariables); ++i) {
            if (saved_[i])
                qputenv(kVariables[i], *saved_[i]);
            else
                qunsetenv(kVariables[i]);
        }
    }

    QString Config() const { return root_.filePath(QStringLiteral("config")); }
    QString Entry() const { return Config() + u"/autostart/Vellidor.desktop"; }

    QString MakeExecutable(const QString& relative)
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

    void WriteEntry(const QString& text)
    {
        ASSERT_TRUE(QDir().mkpath(Config() + u"/autostart"));
        QFile file(Entry());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME"};
    QTemporaryDir root_;
    std::vector<std::optional<QByteArray>> saved_;
};

class AutostartPathTest : public AutostartTest, public ::testing::WithParamInterface<const char*>
{};

TEST_P(AutostartPathTest, EntryIsValidStartsThisExecutableAndGoesAway)
{
    const QString exe = MakeExecutable(QString::fromUtf8(GetParam()));
    const QString other = MakeExecutable(QStringLiteral("other/vellidor"));
    EXPECT_FALSE(AutostartEnabled(exe));

    ASSERT_TRUE(SetAutostart(exe, true));
    EXPECT_EQ(AutostartEntryPath(), Entry());
    EXPECT_EQ(Validate(Entry()), QString());
    const QHash<QString, QString> values = ReadEntry(Entry());
    EXPECT_EQ(values.value(QStringLiteral("Type")), u"Application");
    EXPECT_EQ(values.value(QStringLiteral("X-GNOME-Autostart-enabled")), u"true");
    const std::optional<QStringList> exec = ParseExec(values.value(QStringLiteral("Exec")));
    ASSERT_TRUE(exec) << values.value(QStringLiteral("Exec")).toStdString();
    EXPECT_EQ(*exec, (QStringList{exe, QStringLiteral("--autostart")}));
    EXPECT_TRUE(AutostartEnabled(exe));
    EXPECT_FALSE(AutostartEnabled(other));

    ASSERT_TRUE(SetAutostart(exe, false));
    EXPECT_FALSE(QFileInfo::exists(Entry()));
    EXPECT_FALSE(AutostartEnabled(exe));
    // Switching off what is off already is no failure.
    EXPECT_TRUE(SetAutostart(exe, false));
}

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
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("relative"))));
}

TEST_F(AutostartTest, FailuresGiveFalse)
{
    const QString exe = MakeExecutable(QStringLiteral("bin/vellidor"));
    EXPECT_FALSE(SetAutostart(QString(), true));
    EXPECT_FALSE(SetAutostart(root_.filePath(QStringLiteral("bin/none")), true));
    EXPECT_FALSE(SetAutostart(root_.filePath(QStringLiteral("bin")), true));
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
    ASSERT_TRUE(QDir().mkpath(Entry()));
    EXPECT_FALSE(SetAutostart(exe, true));
    EXPECT_FALSE(SetAutostart(exe, false));
    EXPECT_TRUE(QFileInfo(Entry()).isDir());
}

} // namespace
