/*
 * Drives the alarm page of a real window with clicks, keystrokes, input-method commits and pastes,
 * then compares the bytes of the alarm file with the list rows, the fields and the recorded
 * message boxes. The fixture opens and shows one window per test. Tests that need existing entries
 * write the file first and then load it into the session's list, because writing alone does not
 * change the rows. Button3 adds, Button7 edits and Button5 deletes, and each works from the fields
 * or the selected row, so a test fills or selects before it clicks.
 */
#include "CaseName.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Digits come from the keyboard, Chinese text from the input method.
void Type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    for (const QChar c : text) {
        // keyClick takes a plain char, and toLatin1() gives 0 for a character outside Latin-1, so
        // only ASCII goes this way. Each input-method event commits a single UTF-16 unit.
        if (c.unicode() < 0x80) {
            QTest::keyClick(edit, c.toLatin1());
        } else {
            QInputMethodEvent event;
            event.setCommitString(QString(c));
            QApplication::sendEvent(edit, &event);
        }
    }
    // Fails when the field dropped or changed a character, so a later mismatch in the file cannot
    // come from the typing. ASSERT_EQ leaves only this helper; the calling test runs on.
    ASSERT_EQ(edit->text(), text);
}

// Clicks the middle of the row in viewport coordinates and checks that this row alone is selected,
// since 删除 and 编辑 act on the selection.
void Select(TForm1& f, int row)
{
    const QPoint at = ListRows(f).Rect(row).center();
    QTest::mouseClick(f.ListBox1->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(ListRows(f).Selected(), QList<int>{row});
}

// Sends a plain click before the double click, at the same point. Picking copies the entry into
// the fields, and a following 编辑 replaces that entry.
void DoubleClick(TForm1& f, int row)
{
    const QPoint at = ListRows(f).Rect(row).center();
    QTest::mouseClick(f.ListBox1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(f.ListBox1->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

class AlarmCommands : public WindowTest
{
protected:
    void SetUp() override
    {
        form_ = &Open();
        form_->show();
    }
    // Replaces the text of all four fields. An empty string leaves its field cleared, which is how
    // the tests ask for a missing hour or message.
    void Fill(const QString& h, const QString& m, const QString& s, const QString& message)
    {
        Type(form_->Edit1, h);
        Type(form_->Edit2, m);
        Type(form_->Edit3, s);
        Type(form_->LabeledEditTS, message);
    }
    // Borrowed from the fixture, not owned. A test that calls Open() again must point it at the
    // new window.
    TForm1* form_ = nullptr;
};

TEST_F(AlarmCommands, AddAppendsTheEntryWithCrLfAndKeepsTheFields)
{
    TForm1& f = *form_;
    Fill(QStringLiteral("12"), QStringLiteral("30"), QStringLiteral("00"), QStringLiteral("午饭"));
    QTest::mouseClick(f.Button3, Qt::LeftButton);
    EXPECT_EQ(DatBytes(), QStringLiteral("12:30:00=午饭\r\n").toUtf8());

    Fill(QStringLiteral("08"), QStringLiteral("00"), QStringLiteral("05"), QString());
    QTest::mouseClick(f.Button3, Qt::LeftButton);
    // An empty message is stored, and shown, as "无提示".
    EXPECT_EQ(f.LabeledEditTS->text(), QStringLiteral("无提示"));
    EXPECT_EQ(DatBytes(), QStringLiteral("12:30:00=午饭\r\n08:00:05=无提示\r\n").toUtf8());
    // Entries stand in the order they were added, not by time: 08:00:05 comes after 12:30:00.
    EXPECT_EQ(Items(),
              (QStringList{QStringLiteral("12:30:00=午饭"), QStringLiteral("08:00:05=无提示")}));
    EXPECT_EQ(f.Edit3->text(), QStringLiteral("05"));
    // Adding selects nothing, so a 删除 right after it has no entry to remove.
    EXPECT_TRUE(Rows().Selected().isEmpty());
    EXPECT_TRUE(errors.boxes.isEmpty());
}

// A pasted text keeps its line breaks in the field; stored whole, the entry
// would come back as two lines (or, after a NUL, end the list) at the next start.
TEST_F(AlarmCommands, APastedMessageKeepsItsFirstLineOnly)
{
    // Each break kind cuts the message at its first occurrence, so "a\r\nb" is stored as "a". The
    // NUL case passes its length of 3, or the string would end at the NUL. In the last case the
    // first line is empty, and the message gets the same placeholder as an empty field.
    const struct
    {
        QString pasted;
        QByteArray line;
    } cases[] = {
        {u"开会\n三楼"_s, "12:30:00=\xE5\xBC\x80\xE4\xBC\x9A\r\n"},
        {u"a\rb"_s, "12:30:00=a\r\n"},
        {u"a\r\nb"_s, "12:30:00=a\r\n"},
        {QString::fromUtf16(u"a\0b", 3), "12:30:00=a\r\n"},
        {u"\nb"_s, "12:30:00=\xE6\x97\xA0\xE6\x8F\x90\xE7\xA4\xBA\r\n"}, // 无提示
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());
        Fill(u"12"_s, u"30"_s, u"00"_s, QString());
        QApplication::clipboard()->setText(c.pasted);
        form_->LabeledEditTS->paste();
        // Pasting may alter the text on its way into the field. Setting it directly makes sure
        // that the click meets the raw breaks.
        if (form_->LabeledEditTS->text() != c.pasted)
            form_->LabeledEditTS->setText(c.pasted);
        QTest::mouseClick(form_->Button3, Qt::LeftButton);
        // Entries of the earlier cases stay in the file, so only its end belongs to this case.
        EXPECT_TRUE(DatBytes().endsWith(c.line)) << DatBytes().toStdString();
        // Reads the file back as a new start would: a break that got stored would give more lines
        // than the list has items.
        EXPECT_EQ(AlarmFile(QByteArrayLiteral("UTF-8")).Load(DatPath()).lines.size(),
                  Items().size());
    }
}

TEST_F(AlarmCommands, LoneDigitsGetTheirLeadingZero)
{
    // The padding shows in the fields as well as in the file: 7, 0 and 5 become 07, 00 and 05.
    Fill(QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("起床"));
    QTest::mouseClick(form_->Button3, Qt::LeftButton);
    EXPECT_EQ(form_->Edit1->text(), QStringLiteral("07"));
    EXPECT_EQ(form_->Edit2->text(), QStringLiteral("00"));
    EXPECT_EQ(form_->Edit3->text(), QStringLiteral("05"));
    EXPECT_EQ(DatBytes(), QStringLiteral("07:00:05=起床\r\n").toUtf8());
}

struct RefusedTime
{
    const char* name;
    const char* h;
    const char* m;
    const char* s;
    const char* field; // what the message names
    // GoogleTest finds this friend by argument-dependent lookup and prints the time in a failure;
    // without it the struct would appear as raw bytes.
    friend void PrintTo(const RefusedTime& c, std::ostream* os)
    {
        *os << '"' << c.h << ':' << c.m << ':' << c.s << '"';
    }
};

class RefusedTimes : public AlarmCommands, public ::testing::WithParamInterface<RefusedTime>
{};

TEST_P(RefusedTimes, AreNamedInAWarningOnTheFieldAndNothingIsStored)
{
    const RefusedTime& c = GetParam();
    // Written but not loaded, so the list on screen stays empty. The LF line end would become CR
    // LF in any save, and a command that read the file in would raise the row count above 0.
    WriteDat(QByteArrayLiteral("09:00:00=a\n"));
    Fill(QString::fromUtf8(c.h), QString::fromUtf8(c.m), QString::fromUtf8(c.s),
         QStringLiteral("x"));
    // 编辑 is disabled until an entry is picked, and a disabled button ignores the click.
    form_->Button7->setEnabled(true);
    for (QPushButton* button : {form_->Button3, form_->Button7}) {
        // Both buttons must refuse by themselves, so the first one's message is dropped before the
        // second is pressed.
        errors.refusals.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(errors.refusals.size(), 1);
        EXPECT_TRUE(errors.refusals[0].startsWith(QString::fromUtf8(c.field)))
            << errors.refusals[0].toStdString();
        // Our own sentence, in Chinese punctuation, not the error box's rule.
        EXPECT_TRUE(errors.refusals[0].endsWith(u"。"_s)) << errors.refusals[0].toStdString();
        EXPECT_TRUE(errors.boxes.isEmpty());
        // The focus moves to the field that the message names, ready for the correction.
        EXPECT_EQ(form_->focusWidget()->accessibleName(), QString::fromUtf8(c.field));
        EXPECT_EQ(DatBytes(), QByteArrayLiteral("09:00:00=a\n"));
        EXPECT_EQ(Rows().Count(), 0);
        EXPECT_EQ(form_->Edit1->text(), QString::fromUtf8(c.h)); // fields untouched
    }
}

// Each case spoils one field and keeps the other two valid, so there is just one field the message
// can name. The fields accept all these texts while typing; the refusal comes with the click.
INSTANTIATE_TEST_SUITE_P(
    Fields, RefusedTimes,
    ::testing::Values(RefusedTime{"HourTwentyFour", "24", "00", "00", "小时"},
                      RefusedTime{"NoHour", "", "00", "00", "小时"},
                      RefusedTime{"MinuteSixty", "12", "60", "00", "分钟"},
                      RefusedTime{"LetterInTheMinute", "12", "3a", "00", "分钟"},
                      RefusedTime{"SecondNinetyNine", "12", "30", "99", "秒"},
                      RefusedTime{"ThreeDigitSecond", "12", "30", "123", "秒"}),
    CaseName());

// Qt hands the selection to a neighbour of a removed row; a second 删除 must
// not act on an entry the user never chose. An edited entry stays chosen
// where it moved, so a second 编辑 edits it again and adds no copy.
TEST_F(AlarmCommands, AfterDeleteNothingIsSelectedAfterEditTheEditedEntry)
{
    const QByteArray list = QByteArrayLiteral("07:00:00=a\r\n12:30:00=b\r\n13:00:00=c\r\n");
    WriteDat(list);
    session->List().Load();
    TForm1& f = *form_;
    Select(f, 0);
    QTest::mouseClick(f.Button5, Qt::LeftButton);
    // Nothing is selected by now, so this click only writes the same list again. Had the selection
    // passed to the neighbour, 12:30:00=b would be gone too.
    QTest::mouseClick(f.Button5, Qt::LeftButton);
    EXPECT_EQ(DatBytes(), QByteArrayLiteral("12:30:00=b\r\n13:00:00=c\r\n"));
    EXPECT_TRUE(Rows().Selected().isEmpty());

    WriteDat(list);
    session->List().Load();
    DoubleClick(f, 0);
    Type(f.LabeledEditTS, QStringLiteral("A"));
    QTest::mouseClick(f.Button7, Qt::LeftButton);
    // The first edit moved the entry from row 0 to row 2 and kept it selected. Without that
    // selection the second edit would append, leaving both A and B in the file.
    Type(f.LabeledEditTS, QStringLiteral("B"));
    QTest::mouseClick(f.Button7, Qt::LeftButton);
    EXPECT_EQ(DatBytes(), QByteArrayLiteral("12:30:00=b\r\n13:00:00=c\r\n07:00:00=B\r\n"));
    EXPECT_EQ(Rows().Selected(), QList<int>{2});
}

TEST_F(AlarmCommands, EveryTimeFieldTakesAClickAnywhereInIt)
{
    TForm1& f = *form_;
    for (QLineEdit* field : {f.Edit1, f.Edit2, f.Edit3}) {
        // Probes the middle and points close to the left and right edges. childAt returns the
        // topmost child there, so a label or neighbour that overlaps the field shows up as a
        // different widget.
        for (const QPoint at : {field->rect().center(), QPoint(2, field->height() / 2),
                                QPoint(field->width() - 3, field->height() / 2)}) {
            const QPoint onPage = field->mapTo(f.TabSheet3, at);
            EXPECT_EQ(f.TabSheet3->childAt(onPage), field)
                << field->accessibleName().toStdString() << " at " << at.x();
        }
    }
}

TEST_F(AlarmCommands, AVeryLongEntryIsShownCutAndStoredWhole)
{
    const QString message(100000, u'x');
    WriteDat(("07:00:00=" + message + "\r\n").toUtf8());
    session->List().Load();
    const QString shown = Rows().Text(0);
    EXPECT_LT(shown.size(), 300);
    EXPECT_TRUE(shown.endsWith(u"…"_s));
    // Adding writes the whole list again, so a save that took its text from the rows would store
    // the cut version of the first entry.
    Fill(QStringLiteral("08"), QStringLiteral("00"), QStringLiteral("00"), QStringLiteral("b"));
    QTest::mouseClick(form_->Button3, Qt::LeftButton);
    EXPECT_EQ(DatBytes(), ("07:00:00=" + message + "\r\n08:00:00=b\r\n").toUtf8());
    EXPECT_EQ(Rows().Text(1), QStringLiteral("08:00:00=b"));
}

TEST_F(AlarmCommands, EditReplacesTheSelectedEntryAtTheEnd)
{
    WriteDat(QByteArrayLiteral("07:00:00=a\r\n08:00:00=b\r\n09:00:00=c\r\n"));
    session->List().Load();
    TForm1& f = *form_;
    // The pick fills the time fields with 07:00:00, so only the message needs typing before the
    // edit.
    DoubleClick(f, 0);
    EXPECT_TRUE(f.Button7->isEnabled());
    Type(f.LabeledEditTS, QStringLiteral("A"));
    QTest::mouseClick(f.Button7, Qt::LeftButton);
    EXPECT_EQ(DatBytes(), QByteArrayLiteral("08:00:00=b\r\n09:00:00=c\r\n07:00:00=A\r\n"));
}

TEST_F(AlarmCommands, EditWithNothingSelectedAppends)
{
    WriteDat(QByteArrayLiteral("07:00:00=a\r\n"));
    session->List().Load();
    // No entry was picked, so the button must be enabled by hand to reach the case without a
    // selection.
    form_->Button7->setEnabled(true);
    Fill(QStringLiteral("10"), QStringLiteral("00"), QStringLiteral("00"), QStringLiteral("b"));
    QTest::mouseClick(form_->Button7, Qt::LeftButton);
    EXPECT_EQ(DatBytes(), QByteArrayLiteral("07:00:00=a\r\n10:00:00=b\r\n"));
}

TEST_F(AlarmCommands, EditWithAnEmptyMessageDoesNothingAtAll)
{
    // LF line ends: any save would rewrite them as CR LF.
    WriteDat(QByteArrayLiteral("07:00:00=a\n08:00:00=b\n"));
    session->List().Load();
    Select(*form_, 0);
    form_->Button7->setEnabled(true);
    // Unlike adding, an edit does not turn an empty message into 无提示: the field stays empty and
    // the selected entry stays as it was.
    Fill(QStringLiteral("10"), QStringLiteral("00"), QStringLiteral("00"), QString());
    QTest::mouseClick(form_->Button7, Qt::LeftButton);
    EXPECT_EQ(DatBytes(), QByteArrayLiteral("07:00:00=a\n08:00:00=b\n"));
    EXPECT_EQ(Rows().Count(), 2);
    EXPECT_TRUE(form_->LabeledEditTS->text().isEmpty());
}

TEST_F(AlarmCommands, DeleteRemovesTheSelectedEntryOrRewritesTheSameList)
{
    // The last line has no line end. A delete without a selection still saves, which completes
    // that line and turns LF into CR LF.
    WriteDat(QByteArrayLiteral("07:00:00=a\n08:00:00=b"));
    session->List().Load();
    QTest::mouseClick(form_->Button5, Qt::LeftButton);
    EXPECT_EQ(DatBytes(), QByteArrayLiteral("07:00:00=a\r\n08:00:00=b\r\n"));

    Select(*form_, 1);
    QTest::mouseClick(form_->Button5, Qt::LeftButton);
    EXPECT_EQ(DatBytes(), QByteArrayLiteral("07:00:00=a\r\n"));
    Select(*form_, 0);
    QTest::mouseClick(form_->Button5, Qt::LeftButton);
    EXPECT_EQ(DatBytes(), QByteArray()); // empty, not missing
    EXPECT_TRUE(errors.boxes.isEmpty());
}

TEST_F(AlarmCommands, PickFillsTheFieldsAndKeepsAMessageContainingEquals)
{
    // Only the first equals sign separates time from message, so the rest, a=b=c, is the message.
    // Editing it unchanged must give back the same bytes.
    WriteDat(QByteArrayLiteral("06:45:30=a=b=c\r\n"));
    session->List().Load();
    TForm1& f = *form_;
    DoubleClick(f, 0);
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("06"));
    EXPECT_EQ(f.Edit2->text(), QStringLiteral("45"));
    EXPECT_EQ(f.Edit3->text(), QStringLiteral("30"));
    EXPECT_EQ(f.LabeledEditTS->text(), QStringLiteral("a=b=c"));
    QTest::mouseClick(f.Button7, Qt::LeftButton);
    EXPECT_EQ(DatBytes(), QByteArrayLiteral("06:45:30=a=b=c\r\n"));
}

TEST_F(AlarmCommands, PickWithNothingSelectedDoesNothing)
{
    WriteDat(QByteArrayLiteral("06:45:30=a\r\n"));
    session->List().Load();
    // Aims below the only row, where there is no entry to pick. The direct call that follows runs
    // the handler with no selection, whether or not the list reported the double click.
    QTest::mouseDClick(form_->ListBox1->viewport(), Qt::LeftButton, {}, QPoint(5, 200));
    form_->ListBox1DblClick();
    EXPECT_TRUE(errors.boxes.isEmpty());
    EXPECT_FALSE(form_->Button7->isEnabled());
    EXPECT_EQ(form_->Edit1->text(), QStringLiteral("00"));
}

TEST_F(AlarmCommands, UpFillsTheTimeFieldsFromTheClockAndGotItStopsTheRing)
{
    Type(form_->LabeledEditTS, QStringLiteral("keep"));
    QTest::mouseClick(form_->Button6, Qt::LeftButton);
    EXPECT_EQ(form_->Edit1->text(), QStringLiteral("14"));
    EXPECT_EQ(form_->Edit2->text(), QStringLiteral("05"));
    EXPECT_EQ(form_->Edit3->text(), QStringLiteral("09"));
    EXPECT_EQ(form_->LabeledEditTS->text(), QStringLiteral("keep"));
    // Taking over the time only fills the fields; no alarm file is created.
    EXPECT_EQ(DatBytes(), QByteArrayLiteral("<missing>"));

    ring.ringing = true;
    QTest::mouseClick(form_->Button4, Qt::LeftButton);
    EXPECT_FALSE(ring.ringing);
    EXPECT_EQ(ring.stops, 1);
}

TEST_F(AlarmCommands, AFailedSaveShowsTheErrorAndKeepsTheListOnScreen)
{
    // No file may grow past a few bytes (a limit that binds root too); a
    // folder in the file's place would be a change by another program, which
    // a command reads in rather than saves over.
    struct rlimit saved = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond the
    // limit fails with an error that the save can report.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit drops, so it can be raised again without privileges. The entry needs 17
    // bytes: 9 for the time and equals sign, 6 for the two Chinese characters, 2 for CR LF.
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Fill(QStringLiteral("12"), QStringLiteral("30"), QStringLiteral("00"), QStringLiteral("午饭"));
    QTest::mouseClick(form_->Button3, Qt::LeftButton);
    // The limit and the handler hold for the whole process, so both are restored before the first
    // assertion that could leave the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    ASSERT_EQ(errors.boxes.size(), 1);
    EXPECT_TRUE(
        errors.boxes[0].startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(DatPath())))
        << errors.boxes[0].toStdString();
    // The entry stays in the list although it never reached the file, so a later save can still
    // write it.
    EXPECT_EQ(Items(), QStringList{QStringLiteral("12:30:00=午饭")});

    // Once the way is clear, the next save writes out what is on screen.
    QTest::mouseClick(form_->Button5, Qt::LeftButton);
    EXPECT_EQ(DatBytes(), QStringLiteral("12:30:00=午饭\r\n").toUtf8());
}

// A list that could not be read at start is never saved over; once the user
// has cleared it away, the list the program writes is its own to keep saving.
TEST_F(AlarmCommands, AListUnreadAtStartIsKeptUntilItIsGoneThenSavedEveryTime)
{
    // A folder under the file's name makes the load fail at the second start.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("time.dat")));
    form_ = &Open(); // a second start, whose load fails
    TForm1& f = *form_;
    f.show();
    ASSERT_EQ(errors.boxes.size(), 1);

    Fill(QStringLiteral("12"), QStringLiteral("30"), QStringLiteral("00"), QStringLiteral("午饭"));
    QTest::mouseClick(f.Button3, Qt::LeftButton);
    ASSERT_EQ(errors.boxes.size(), 2);
    EXPECT_TRUE(errors.boxes[1].startsWith(
        QStringLiteral("Cannot create file \"%1\". It could not be read").arg(DatPath())))
        << errors.boxes[1].toStdString();
    EXPECT_TRUE(QFileInfo(DatPath()).isDir());

    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("time.dat")));
    // The refused add stayed in the list and the fields still hold its values, so this click adds
    // the same entry again. That is why 12:30:00 stands twice in the file.
    QTest::mouseClick(f.Button3, Qt::LeftButton);
    Fill(QStringLiteral("18"), QStringLiteral("00"), QStringLiteral("00"), QStringLiteral("晚饭"));
    QTest::mouseClick(f.Button3, Qt::LeftButton);
    // Still two boxes: neither the first save after the folder went nor the one after it was
    // refused.
    EXPECT_EQ(errors.boxes.size(), 2) << errors.boxes.last().toStdString();
    EXPECT_EQ(DatBytes(),
              QStringLiteral("12:30:00=午饭\r\n12:30:00=午饭\r\n18:00:00=晚饭\r\n").toUtf8());
}

namespace {

// A line that can never ring is picked and edited like any entry: the edit
// mends it.
TEST_F(AlarmCommands, ALineThatCannotRingIsMendedByAnEdit)
{
    WriteDat(QByteArrayLiteral("24:00:00=x\r\n07:00:00/2026-02-30=y\r\n"));
    session->List().Load();
    TForm1& f = *form_;
    // The mark （无效） belongs to the row's text only. The pick, the edit and the file work with the
    // entry itself.
    EXPECT_EQ(Rows().Text(0), QStringLiteral("（无效）24:00:00=x"));
    DoubleClick(f, 0);
    Type(f.Edit1, QStringLiteral("23"));
    QTest::mouseClick(f.Button7, Qt::LeftButton);
    // The other line that cannot ring is written back unchanged, while the mended one moves to the
    // end and loses its mark.
    EXPECT_EQ(DatBytes(), QByteArrayLiteral("07:00:00/2026-02-30=y\r\n23:00:00=x\r\n"));
    EXPECT_EQ(Rows().Text(1), QStringLiteral("23:00:00=x"));
}

} // namespace
