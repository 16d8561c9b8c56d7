// The list on disk and the list on screen: another program's change to the
// file is never lost to a command of the window.

#include "CaseName.h"
#include "WindowFixture.h"

#include "ListReadAhead.h"

#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

using CaseNamePrinting::PrintTo;

const QByteArray kBefore = "07:00:00=起床\r\n12:00:00=午饭\r\n"_ba;
// A line added with an editor while the program runs, before the entry the
// commands act on: its row moves.
const QByteArray kEdited = "07:00:00=起床\r\n09:00:00=手写\r\n12:00:00=午饭\r\n"_ba;

void FillFields(TForm1& f, const QString& h, const QString& m, const QString& s,
                const QString& message)
{
    f.Edit1->setText(h);
    f.Edit2->setText(m);
    f.Edit3->setText(s);
    f.LabeledEditTS->setText(message);
}

struct Command
{
    const char* name;
    std::function<void(TForm1&)> run; // on the list as first loaded
    QByteArray after;
};

class CommandAfterAnOutsideChange : public WindowTest, public testing::WithParamInterface<Command>
{};

TEST_P(CommandAfterAnOutsideChange, KeepsTheOutsideLineAndActsOnTheEntryItNamed)
{
    WriteDat(kBefore);
    TForm1& f = Open();
    f.show();
    WriteDat(kEdited);
    GetParam().run(f);
    EXPECT_EQ(DatBytes(), GetParam().after);
    EXPECT_EQ(Items(), DecodeAlarmText(GetParam().after, listCodec).lines);
    EXPECT_TRUE(errors.boxes.isEmpty() && errors.refusals.isEmpty())
        << (errors.boxes + errors.refusals).join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandAfterAnOutsideChange,
    testing::Values(Command{"Add",
                            [](TForm1& f) {
                                FillFields(f, u"18"_s, u"00"_s, u"00"_s, u"下班"_s);
                                QTest::mouseClick(f.Button3, Qt::LeftButton);
                            },
                            kEdited + "18:00:00=下班\r\n"_ba},
                    Command{"Delete",
                            [](TForm1& f) {
                                ListRows(f).SetCurrent(1); // 午饭
                                QTest::mouseClick(f.Button5, Qt::LeftButton);
                            },
                            "07:00:00=起床\r\n09:00:00=手写\r\n"_ba},
                    Command{"Edit",
                            [](TForm1& f) {
                                ListRows(f).SetCurrent(1);
                                f.ListBox1DblClick(); // offers 修改
                                FillFields(f, u"12"_s, u"30"_s, u"00"_s, u"午饭"_s);
                                QTest::mouseClick(f.Button7, Qt::LeftButton);
                            },
                            "07:00:00=起床\r\n09:00:00=手写\r\n12:30:00=午饭\r\n"_ba}),
    CaseName());

TEST_F(WindowTest, ACommandOnAnEntryGoneFromTheFileIsRefusedNamingTheFile)
{
    WriteDat(kBefore);
    TForm1& f = Open();
    const QByteArray outside = "07:00:00=起床\r\n09:00:00=手写\r\n"_ba;
    WriteDat(outside);
    Rows().SetCurrent(1); // 午饭, no longer in the file
    f.Button5Click();
    ASSERT_EQ(errors.refusals.size(), 1);
    EXPECT_TRUE(errors.refusals[0].contains(DatPath())) << errors.refusals[0].toStdString();
    EXPECT_EQ(DatBytes(), outside);
    EXPECT_EQ(Items(), DecodeAlarmText(outside, listCodec).lines);
}

// The entry picked stays picked when another program's version of the list
// is read in: 编辑 edits it where it now is, keeping its repeat. When that
// version lacks it, 编辑 and 删除 say so and change nothing.
TEST_F(WindowTest, ThePickIsFoundAgainInAListReadAgain)
{
    WriteDat("07:00:00=a\r\n09:00:00/12345=B\r\n"_ba);
    TForm1& f = Open();
    Rows().SetCurrent(1);
    f.ListBox1DblClick();
    WriteDat("06:00:00=new\r\n07:00:00=a\r\n09:00:00/12345=B\r\n"_ba);
    session->List().FileChanged();
    EXPECT_EQ(Rows().Selected(), QList<int>{2});
    f.Edit1->setText(u"11"_s);
    f.Button7Click();
    EXPECT_EQ(DatBytes(), "06:00:00=new\r\n07:00:00=a\r\n11:00:00/12345=B\r\n"_ba);

    const QByteArray without = "06:00:00=new\r\n07:00:00=a\r\n"_ba;
    WriteDat(without);
    session->List().FileChanged();
    EXPECT_TRUE(Rows().Selected().isEmpty());
    f.Button7Click();
    ASSERT_EQ(errors.refusals.size(), 1);
    EXPECT_TRUE(errors.refusals[0].contains(u"11:00:00/12345=B"_s))
        << errors.refusals[0].toStdString();
    EXPECT_EQ(DatBytes(), without) << "no daily copy added";
    // Said once: with nothing picked, the commands are as designed again.
    f.Button5Click();
    EXPECT_EQ(errors.refusals.size(), 1);
    EXPECT_EQ(DatBytes(), without);
}

// Deleted by another program, the file is not written again from memory until
// the user, told so, changes the list; the list stays on screen meanwhile.
TEST_F(WindowTest, AListFileDeletedStaysOnScreenAndIsWrittenAgainAtTheNextChange)
{
    for (const bool watcherSawIt : {true, false}) {
        SCOPED_TRACE(watcherSawIt ? "the watcher saw it" : "a command found it");
        errors.refusals.clear();
        WriteDat(kBefore);
        TForm1& f = Open();
        const auto noteShown = [&f] {
            const auto* note = f.findChild<QLabel*>(u"ListFileNote"_s);
            return note && !note->isHidden();
        };
        EXPECT_FALSE(noteShown());
        ASSERT_TRUE(QFile::remove(DatPath()));
        if (watcherSawIt) {
            session->List().FileChanged();
            session->List().FileChanged();
            EXPECT_TRUE(errors.refusals.isEmpty())
                << "a box for a change nobody made in the window";
        } else {
            FillFields(f, u"18"_s, u"00"_s, u"00"_s, u"下班"_s);
            f.Button3Click();
            ASSERT_EQ(errors.refusals.size(), 1);
            EXPECT_TRUE(errors.refusals[0].contains(DatPath()));
        }
        EXPECT_TRUE(noteShown());
        EXPECT_EQ(DatBytes(), "<missing>");
        EXPECT_EQ(Items(), DecodeAlarmText(kBefore, listCodec).lines);

        FillFields(f, u"18"_s, u"00"_s, u"00"_s, u"下班"_s);
        f.Button3Click();
        EXPECT_EQ(DatBytes(), kBefore + "18:00:00=下班\r\n"_ba);
        EXPECT_FALSE(noteShown());
        EXPECT_TRUE(errors.boxes.isEmpty()) << errors.boxes.join(u'\n').toStdString();
    }
}

// What another program writes is read in, and what it adds rings.
TEST_F(WindowTest, AListChangedOnDiskIsReloadedAndItsNewEntryRings)
{
    const QDateTime start(QDate(2026, 12, 15), QTime(7, 59, 58));
    OpenTicking("07:00:00=起床\r\n"_ba, start);
    WriteDat("07:00:00=起床\r\n08:00:00=手写\r\n"_ba);
    session->List().FileChanged();
    EXPECT_EQ(Items(), (QStringList{u"07:00:00=起床"_s, u"08:00:00=手写"_s}));
    TickAt(start.addSecs(2));
    ASSERT_TRUE(notifier);
    ASSERT_EQ(notifier->presented.size(), 1);
    EXPECT_EQ(notifier->presented[0].alertBody, u"通知内容手写"_s);
}

// The list read while the window was being made stands in for the window's
// own load only while the file still holds those bytes: a list changed in
// between rings as the file now says.
TEST_F(WindowTest, AListReadAheadStandsOnlyForTheBytesStillInTheFile)
{
    const QDateTime start(QDate(2026, 12, 15), QTime(7, 59, 58));
    const QByteArray atLoad = "08:00:00=起床\r\n"_ba;
    const struct
    {
        const char* name;
        QByteArray ahead;
    } cases[] = {
        {"unchanged", atLoad},
        {"another time, as long", "09:00:00=起床\r\n"_ba},
        {"a line more", "09:00:00=起床\r\n07:00:00=早\r\n"_ba},
        {"not there yet", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(DatPath());
        if (!c.ahead.isEmpty())
            WriteDat(c.ahead);
        ListReadAhead read(DatPath(), listCodec);
        read.Wait();
        readAhead = &read;
        OpenTicking(atLoad, start);
        readAhead = nullptr;
        EXPECT_EQ(Items(), QStringList{u"08:00:00=起床"_s});
        TickAt(start.addSecs(2));
        ASSERT_TRUE(notifier);
        ASSERT_EQ(notifier->presented.size(), 1);
        EXPECT_EQ(notifier->presented[0].alertBody, u"通知内容起床"_s);
        form.reset();
    }
}

// The window's own save is no change by another program: nothing is read
// again, so the selection stays.
TEST_F(WindowTest, TheWindowsOwnSaveIsNotReadAgain)
{
    WriteDat(kBefore);
    TForm1& f = Open();
    FillFields(f, u"18"_s, u"00"_s, u"00"_s, u"下班"_s);
    f.Button3Click();
    Rows().SetCurrent(1);
    session->List().FileChanged();
    EXPECT_EQ(Rows().Current(), 1);
    EXPECT_EQ(Rows().Selected(), QList<int>{1});
}

} // namespace
