/*
 * Checks that a list model keeps what it shows for a row tied to that row's line while lines are
 * removed, appended, replaced or reset. The moment "now" comes from a function the test passes in,
 * so past and coming entries are fixed by the test and not by the real clock. The parameterised
 * test asks for the rows' texts, makes one change and compares again. The other tests pin the
 * exact words and the grey look, and show that ShowAgain makes a row follow the clock.
 */
#include "EntryListModel.h"

#include "CaseName.h"
#include "EntryRule.h"
#include "GuiPrinters.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using CaseNamePrinting::PrintTo;

// One day after the dated entry 07:30:00/2026-03-09 used below, which therefore counts as past.
const QDateTime kNow(QDate(2026, 3, 10), QTime(8, 0, 0));

// Every row as the model shows it must be its own line's, in words, whatever
// the rows were asked for before the change.
void ExpectRowsShowTheirLines(const EntryListModel& model)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex at = model.index(row);
        const QString line = model.At(row);
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(at.data(EntryListModel::kEntryRole).toString(), line);
        // The expected text comes from the same helpers at the same moment, so this checks that
        // row and line belong together; the wording itself is pinned in
        // ShowsWordsAndGreysWhatCannotRing.
        EXPECT_EQ(at.data(Qt::DisplayRole).toString(), ShownEntry(EntryInWords(line, kNow)));
        EXPECT_EQ(at.data(Qt::ForegroundRole).isValid(), EntryIsDormant(line, kNow));
    }
}

// The answers are dropped on purpose: asking before the change gives the model the chance to hold
// on to a text that would be stale or one row off afterwards.
void AskEveryRow(const EntryListModel& model)
{
    for (int row = 0; row < model.rowCount(); ++row)
        model.index(row).data(Qt::DisplayRole);
}

struct Change
{
    const char* name;
    std::function<void(EntryListModel&)> apply;
    // The whole list expected after the change, in row order.
    QStringList after;
};

class EntryListModelChange : public ::testing::TestWithParam<Change>
{};

TEST_P(EntryListModelChange, KeepsEachRowsTextWithItsLine)
{
    EntryListModel model([] { return kNow; }, nullptr);
    model.SetDormantLook(QBrush(Qt::gray));
    // One line of each kind: daily, paused, dated in the past, and of no form.
    model.Reset({QStringLiteral("07:00:00=a"), QStringLiteral("#07:00:00=b"),
                 QStringLiteral("07:30:00/2026-03-09=c"), QStringLiteral("7:00=d")});
    AskEveryRow(model);
    GetParam().apply(model);
    EXPECT_EQ(model.Lines(), GetParam().after);
    ExpectRowsShowTheirLines(model);
}

// Removing row 0 moves all later lines up, while removing row 1 must leave row 0 alone. Replacing
// row 1 moves nothing, but its grey must go along with the paused line.
INSTANTIATE_TEST_SUITE_P(
    Rows, EntryListModelChange,
    ::testing::Values(Change{"RemoveFirst",
                             [](EntryListModel& m) { m.Remove(0); },
                             {u"#07:00:00=b"_s, u"07:30:00/2026-03-09=c"_s, u"7:00=d"_s}},
                      Change{"RemoveMiddle",
                             [](EntryListModel& m) { m.Remove(1); },
                             {u"07:00:00=a"_s, u"07:30:00/2026-03-09=c"_s, u"7:00=d"_s}},
                      Change{"Append",
                             [](EntryListModel& m) { m.Append(u"#09:00:00/67=e"_s); },
                             {u"07:00:00=a"_s, u"#07:00:00=b"_s, u"07:30:00/2026-03-09=c"_s,
                              u"7:00=d"_s, u"#09:00:00/67=e"_s}},
                      Change{"ReplacePausedByDaily",
                             [](EntryListModel& m) { m.Replace(1, u"07:00:00=b"_s); },
                             {u"07:00:00=a"_s, u"07:00:00=b"_s, u"07:30:00/2026-03-09=c"_s,
                              u"7:00=d"_s}},
                      Change{"ResetShorter",
                             [](EntryListModel& m) { m.Reset({u"#08:00:00=x"_s}); },
                             {u"#08:00:00=x"_s}}),
    CaseName());

TEST(EntryListModel, ShowsWordsAndGreysWhatCannotRing)
{
    EntryListModel model([] { return kNow; }, nullptr);
    const QBrush grey(Qt::gray);
    model.SetDormantLook(grey);
    model.Reset({QStringLiteral("07:00:00/12345=起床"), QStringLiteral("#07:00:00=懒觉"),
                 QStringLiteral("07:30:00/2026-03-09=昨天"), QString(300, u'x')});
    EXPECT_EQ(model.index(0).data().toString(), QStringLiteral("07:00:00 工作日 起床"));
    EXPECT_FALSE(model.index(0).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(model.index(1).data().toString(), QStringLiteral("（已暂停）07:00:00 每天 懒觉"));
    EXPECT_EQ(model.index(1).data(Qt::ForegroundRole).value<QBrush>(), grey);
    EXPECT_EQ(model.index(2).data().toString(), QStringLiteral("（已过）3月9日 07:30:00 昨天"));
    EXPECT_EQ(model.index(2).data(Qt::ForegroundRole).value<QBrush>(), grey);
    // A line of no form never rings: it says so, greyed, cut short when long.
    EXPECT_EQ(model.index(3).data().toString(), u"（无效）" + QString(196, u'x') + u'…');
    EXPECT_EQ(model.index(3).data(Qt::ForegroundRole).value<QBrush>(), grey);
    // The cut is for show: the 4 characters of the prefix and 196 of the line make 200 before the
    // ellipsis, while this role still gives all 300.
    EXPECT_EQ(model.index(3).data(EntryListModel::kEntryRole).toString(), QString(300, u'x'));
}

// A row shown anew is worked out at the moment it is next asked for, and the
// view is told to ask.
TEST(EntryListModel, ARowShownAgainTakesTheMomentItIsAskedAt)
{
    QDateTime now(QDate(2026, 3, 10), QTime(9, 29, 59));
    EntryListModel model([&] { return now; }, nullptr);
    model.Reset({QStringLiteral("08:00:00=a"), QStringLiteral("09:30:00/2026-03-10=b")});
    EXPECT_EQ(model.index(1).data().toString(), QStringLiteral("3月10日 09:30:00 b"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The model's clock reads this variable by reference, so it now sees 09:30:00; an entry due at
    // that very second already counts as past.
    now = now.addSecs(1);
    model.ShowAgain(1);
    ASSERT_EQ(changed.size(), 1);
    // The signal's first two arguments are the corners of the changed range; both on row 1 means
    // row 0 is not announced.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 1);
    EXPECT_EQ(model.index(1).data().toString(), QStringLiteral("（已过）3月10日 09:30:00 b"));
}

} // namespace
