#include "Session.h"

#include "CorePrinters.h"
#include "FakeClock.h"
#include "FakeLoginStart.h"
#include "FakeMachineWaker.h"
#include "FakeNotifier.h"
#include "FakeRing.h"
#include "FakeSleepInhibitor.h"
#include "FakeWaker.h"
#include "ListFile.h"
#include "ListWatcher.h"
#include "QtPrinters.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QDateTime At(int h, int m, int s)
{
    return QDateTime(QDate(2026, 3, 10), QTime(h, m, s)); // a Tuesday
}

// The running program over a temporary folder, with every service faked and
// no window at all.
class SessionTest : public ::testing::Test
{
protected:
    QString DatPath() const { return dir.filePath(u"time.dat"_s); }

    void WriteDat(const QByteArray& bytes) const { WriteListFile(DatPath(), bytes); }
    QByteArray DatBytes() const { return ListFileBytes(DatPath()); }

    // A list on disk, the session started over it at a time.
    Session& Start(const QByteArray& list, const QDateTime& at)
    {
        WriteDat(list);
        clock.SetNow(at);
        session = std::make_unique<Session>(SessionServices{
            .clock = clock,
            .ring = ring,
            .notifiers = notifiers,
            .loginStart = loginStart,
            .waker = waker,
            .machineWaker = machineWaker,
            .inhibitor = inhibitor,
            .list = {.path = DatPath(),
                     .shown = {},
                     .codec = "UTF-8",
                     .copyPath = dir.filePath(u"state/list-copy.dat"_s)},
            .settingsFallbackPath = dir.filePath(u"config/vellidor.ini"_s),
            .snoozeStatePath = dir.filePath(u"state/snoozes.json"_s),
            .bootId = u"boot-1"_s,
        });
        QObject::connect(session.get(), &Session::Failed, session.get(),
                         [this](const QString& text) { failures.append(text); });
        session->Start(nullptr);
        return *session;
    }

    // Time passes until at, and the waker goes off as it would.
    void WakeAt(const QDateTime& at)
    {
        clock.Advance(clock.Now().msecsTo(at));
        emit waker.Woke();
    }

    QStringList Rows() const { return session->Model().Lines(); }
    QList<LocalNotification> Presented() const
    {
        return notifiers.made ? notifiers.made->presented : QList<LocalNotification>();
    }

    QTemporaryDir dir;
    FakeClock clock;
    FakeRing ring;
    FakeNotifierFactory notifiers;
    FakeLoginStart loginStart;
    FakeWaker waker;
    FakeMachineWaker machineWaker;
    FakeSleepInhibitor inhibitor;
    QStringList failures;
    std::unique_ptr<Session> session;
};

// Each command changes the rows, then what the schedule rings, then the file,
// and says where its entry now is.
TEST_F(SessionTest, CommandsChangeRowsScheduleAndFileTogether)
{
    Session& s = Start("08:00:00/12345=a\r\n09:00:00=b\r\n", At(7, 0, 0));

    ListOutcome added = s.Add(u"07:30:00=c"_s);
    EXPECT_TRUE(added.done);
    EXPECT_EQ(added.row, 2);
    EXPECT_EQ(DatBytes(), "08:00:00/12345=a\r\n09:00:00=b\r\n07:30:00=c\r\n");
    EXPECT_EQ(s.Schedule().Next(clock.Now())->row, 2);

    // An edit keeps the rule of the entry it replaces and moves it to the end.
    ListOutcome edited = s.Edit(0, u"08:15:00=a2"_s);
    EXPECT_TRUE(edited.done);
    EXPECT_EQ(edited.row, 2);
    EXPECT_EQ(Rows(), (QStringList{u"09:00:00=b"_s, u"07:30:00=c"_s, u"08:15:00/12345=a2"_s}));

    ListOutcome replaced = s.Replace(1, u"#07:30:00=c"_s);
    EXPECT_TRUE(replaced.done);
    ListOutcome removed = s.Remove(0);
    EXPECT_TRUE(removed.done);
    EXPECT_EQ(DatBytes(), "#07:30:00=c\r\n08:15:00/12345=a2\r\n");
    EXPECT_EQ(s.Schedule().Next(clock.Now())->row, 1) << "the paused entry rings no more";
    EXPECT_TRUE(failures.isEmpty());
}

// Another program writing the list slowly (a sync tool, a byte at a time) is
// read only once it has closed the file; meanwhile the list in memory rings
// on, and a command is refused rather than read half a list or save over the
// rest of it. Nothing either side wrote is lost.
TEST_F(SessionTest, AListBeingWrittenIsReadOnlyWhenWhole)
{
    Session& s = Start("07:00:10=a\r\n", At(7, 0, 0));
    QSignalSpy reloaded(&s.List(), &AlarmList::Reloaded);
    QFile writer(DatPath());
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Truncate));
    writer.write("07:00:10=a\r\n08:0");
    writer.flush();
    // Several times the watcher's settling time, for the kernel's word to come.
    QTest::qWait(4 * ListWatcher::kSettleMs);
    EXPECT_EQ(reloaded.count(), 0) << "a half-written list was read";
    EXPECT_EQ(Rows(), QStringList{u"07:00:10=a"_s});
    const ListOutcome refused = s.Add(u"09:00:00=c"_s);
    EXPECT_FALSE(refused.done);
    EXPECT_TRUE(refused.refusal.contains(DatPath())) << refused.refusal.toStdString();
    WakeAt(At(7, 0, 10));
    EXPECT_TRUE(ring.ringing) << "the list in memory rings on";

    writer.write("0:00=b\r\n");
    writer.close();
    ASSERT_TRUE(reloaded.wait(5000));
    EXPECT_EQ(Rows(), (QStringList{u"07:00:10=a"_s, u"08:00:00=b"_s}));
    EXPECT_TRUE(s.Add(u"09:00:00=c"_s).done);
    EXPECT_EQ(DatBytes(), "07:00:10=a\r\n08:00:00=b\r\n09:00:00=c\r\n");
}

// 撤销 brings the last deleted entry back where it was, once, and only until
// the list changes otherwise; another program's version of the file ends it.
TEST_F(SessionTest, UndoBringsBackTheLastDeletedEntryWhereItWas)
{
    Session& s = Start("07:00:00=a\r\n08:00:00/12345=b\r\n09:00:00=c\r\n", At(7, 30, 0));
    EXPECT_FALSE(s.CanUndo());
    ASSERT_TRUE(s.Remove(1).done);
    ASSERT_TRUE(s.CanUndo());
    const ListOutcome undone = s.Undo();
    EXPECT_TRUE(undone.done);
    EXPECT_EQ(undone.row, 1);
    EXPECT_EQ(DatBytes(), "07:00:00=a\r\n08:00:00/12345=b\r\n09:00:00=c\r\n");
    EXPECT_EQ(s.Schedule().Next(clock.Now())->row, 1) << "it rings again";
    EXPECT_FALSE(s.CanUndo()) << "once";
    EXPECT_FALSE(s.Undo().refusal.isEmpty());

    s.Remove(0);
    s.Add(u"10:00:00=d"_s);
    EXPECT_FALSE(s.CanUndo()) << "another change came between";

    s.Remove(0);
    clock.Advance(2000);
    WriteDat("08:00:00/12345=b\r\n09:00:00=c\r\n10:00:00=d\r\n11:00:00=e\r\n");
    const ListOutcome refused = s.Undo();
    EXPECT_FALSE(refused.done);
    EXPECT_FALSE(refused.refusal.isEmpty());
    EXPECT_EQ(DatBytes(), "08:00:00/12345=b\r\n09:00:00=c\r\n10:00:00=d\r\n11:00:00=e\r\n")
        << "nothing the other program wrote is lost";
}

// A waiting snooze shows on its entry's row until it rings or is taken back.
TEST_F(SessionTest, AWaitingSnoozeShowsOnItsEntryAndCanBeTakenBack)
{
    Session& s = Start("07:00:10=a\r\n09:00:00=b\r\n", At(7, 0, 0));
    WakeAt(At(7, 0, 10));
    emit notifiers.made->Snoozed(Presented()[0].name);
    const auto shown = [&](int row) {
        return s.Model().data(s.Model().index(row), Qt::DisplayRole).toString();
    };
    EXPECT_EQ(shown(0), u"07:00:10=a（贪睡至 07:05:10）"_s);
    EXPECT_EQ(shown(1), u"09:00:00=b"_s);
    EXPECT_TRUE(s.SnoozeWaits(u"07:00:10=a"_s));
    EXPECT_TRUE(s.TrayHint().contains(u"贪睡至 07:05:10"_s));

    s.CancelSnooze(u"07:00:10=a"_s);
    EXPECT_EQ(shown(0), u"07:00:10=a"_s);
    EXPECT_FALSE(s.TrayHint().contains(u"贪睡"_s));
    WakeAt(At(7, 5, 10));
    EXPECT_FALSE(ring.ringing) << "a snooze taken back never rings";
}

// Another program's version of the file is taken in before a command: the
// command acts on the entry where that version has it, or is refused when the
// entry is gone, and nothing of the other program's is lost.
TEST_F(SessionTest, ACommandTakesInTheFileAsAnotherProgramLeftIt)
{
    Session& s = Start("08:00:00=a\r\n09:00:00=b\r\n", At(7, 0, 0));
    WriteDat("06:00:00=new\r\n09:00:00=b\r\n08:00:00=a\r\n");

    ListOutcome removed = s.Remove(0); // "a", as the rows showed it
    EXPECT_TRUE(removed.done);
    EXPECT_EQ(DatBytes(), "06:00:00=new\r\n09:00:00=b\r\n");

    WriteDat("06:00:00=new\r\n");
    ListOutcome refused = s.Replace(1, u"#09:00:00=b"_s);
    EXPECT_FALSE(refused.done);
    EXPECT_TRUE(refused.refusal.contains(u"已不在"_s)) << refused.refusal.toStdString();
    EXPECT_EQ(DatBytes(), "06:00:00=new\r\n");
    EXPECT_EQ(Rows(), QStringList{u"06:00:00=new"_s});
}

// The session's own save is no change by another program: the watcher's
// look finds nothing to read again.
TEST_F(SessionTest, ItsOwnSaveIsNotReadBack)
{
    Session& s = Start("08:00:00=a\r\n", At(7, 0, 0));
    QSignalSpy reloads(&s.List(), &AlarmList::Reloaded);
    s.Add(u"09:00:00=b"_s);
    s.List().FileChanged();
    EXPECT_EQ(reloads.count(), 0);

    WriteDat("10:00:00=c\r\n");
    s.List().FileChanged();
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(Rows(), QStringList{u"10:00:00=c"_s});
}

// Without a window the session sleeps until something is due, rings it when
// the waker goes off, and sleeps again until the next.
TEST_F(SessionTest, UnwatchedItWakesForWhatIsDue)
{
    Session& s = Start("07:00:10=a\r\n07:00:20=b\r\n", At(7, 0, 0));
    s.Tick();
    ASSERT_TRUE(waker.armedInMs);

    WakeAt(At(7, 0, 10));
    EXPECT_TRUE(ring.ringing);
    ASSERT_EQ(Presented().size(), 1);
    EXPECT_EQ(Presented()[0].alertBody, u"通知内容a"_s);
    EXPECT_TRUE(s.Ringing());
    ASSERT_TRUE(waker.armedInMs);
    EXPECT_LE(*waker.armedInMs, 10'000 + Session::kTickPastBoundaryMs);

    QSignalSpy ringing(&s, &Session::RingingChanged);
    emit notifiers.made->Activated(Presented()[0].name);
    EXPECT_FALSE(ring.ringing);
    EXPECT_FALSE(s.Ringing());
    EXPECT_EQ(ringing.count(), 1);
}

// However the ring is stopped, the notifications of what rang go with it, and
// their snooze with them; those of earlier rings are not touched again.
TEST_F(SessionTest, StoppingTheRingTakesItsNotificationsAway)
{
    Session& s = Start("07:00:10=a\r\n07:00:20=c\r\n", At(7, 0, 0));
    s.Tick();
    WakeAt(At(7, 0, 10));
    ASSERT_EQ(Presented().size(), 1);
    s.StopRing(); // 知道了
    EXPECT_EQ(notifiers.made->closed, QStringList{Presented()[0].name});

    WakeAt(At(7, 0, 20));
    s.StartCountdown(0, 0, 5);
    WakeAt(At(7, 0, 25));
    ASSERT_EQ(Presented().size(), 3);
    s.StopCountdown(); // 结束
    EXPECT_EQ(notifiers.made->closed,
              (QStringList{Presented()[0].name, Presented()[1].name, Presented()[2].name}));

    WakeAt(At(7, 0, 30));
    s.ChangeSettings([](AlarmSettings& v) { v.ringLimitMinutes = 1; });
    s.Add(u"07:01:00=d"_s);
    WakeAt(At(7, 1, 0));
    ASSERT_EQ(Presented().size(), 4);
    WakeAt(At(7, 2, 0)); // the ring limit
    EXPECT_FALSE(ring.ringing);
    EXPECT_EQ(notifiers.made->closed.size(), 4);
    EXPECT_EQ(notifiers.made->closed.last(), Presented()[3].name);
}

// From the ring until it is answered or has sounded its time, the machine is
// kept from sleeping again; at no other time.
TEST_F(SessionTest, TheMachineStaysAwakeWhileItRings)
{
    Session& s = Start("07:00:10=a\r\n07:05:00=b\r\n", At(7, 0, 0));
    s.Tick();
    EXPECT_FALSE(inhibitor.held);
    WakeAt(At(7, 0, 10));
    EXPECT_TRUE(inhibitor.held);
    s.StopRing(); // 知道了
    EXPECT_FALSE(inhibitor.held);

    s.StartCountdown(0, 0, 5);
    WakeAt(At(7, 0, 15));
    EXPECT_TRUE(inhibitor.held) << "the countdown's end";
    emit notifiers.made->Activated(Presented().last().name);
    EXPECT_FALSE(inhibitor.held);

    s.ChangeSettings([](AlarmSettings& v) { v.ringLimitMinutes = 1; });
    WakeAt(At(7, 5, 0));
    EXPECT_TRUE(inhibitor.held);
    WakeAt(At(7, 6, 0)); // the ring limit
    EXPECT_FALSE(ring.ringing);
    EXPECT_FALSE(inhibitor.held);
    EXPECT_EQ(inhibitor.taken, 3);
}

// The machine is woken a lead ahead of what is due next: an entry, a snooze,
// the countdown's end; again whenever that changes, watched or not, and not
// at all when nothing is due or the user does not want it.
TEST_F(SessionTest, TheMachineIsWokenAheadOfWhatIsDue)
{
    const auto utc = [](const QDateTime& at) {
        return at.toSecsSinceEpoch();
    };
    const qint64 lead = Session::kMachineWakeLeadSecs;
    Session& s = Start("08:00:00=a\r\n", At(7, 0, 0));
    s.Tick();
    EXPECT_EQ(machineWaker.armedAt, utc(At(8, 0, 0)) - lead);

    s.SetWatched(true);
    const int arms = machineWaker.arms;
    clock.Advance(1000);
    s.Tick();
    EXPECT_EQ(machineWaker.arms, arms) << "the same moment is not asked for again";

    s.Add(u"07:30:00=b"_s);
    s.Tick();
    EXPECT_EQ(machineWaker.armedAt, utc(At(7, 30, 0)) - lead) << "an earlier entry";
    s.StartCountdown(0, 10, 0);
    s.Tick();
    EXPECT_EQ(machineWaker.armedAt, utc(At(7, 10, 1)) - lead) << "the countdown's end";
    s.StopCountdown();

    // Within the lead, the moment itself.
    clock.SetNow(At(7, 29, 50));
    s.Tick();
    EXPECT_EQ(machineWaker.armedAt, utc(At(7, 30, 0)));

    clock.SetNow(At(7, 30, 0));
    s.Tick();
    emit notifiers.made->Snoozed(Presented().last().name);
    s.Tick();
    EXPECT_EQ(machineWaker.armedAt, utc(At(7, 35, 0)) - lead) << "the snooze";

    s.ChangeSettings([](AlarmSettings& v) { v.wakeMachine = false; });
    EXPECT_FALSE(machineWaker.armedAt);
    s.Tick();
    EXPECT_FALSE(machineWaker.armedAt) << "not woken once the user said no";
    s.ChangeSettings([](AlarmSettings& v) { v.wakeMachine = true; });
    s.Tick();
    EXPECT_EQ(machineWaker.armedAt, utc(At(7, 35, 0)) - lead);

    // Nothing due at all.
    const QList<LocalNotification> before = Presented();
    s.Remove(1);
    s.Remove(0);
    clock.SetNow(At(7, 35, 0));
    s.Tick();
    ASSERT_EQ(Presented().size(), before.size()) << "a snooze of an entry gone does not ring";
    s.Tick();
    EXPECT_FALSE(machineWaker.armedAt);
}

// What the machine cannot do is said, for the settings to show.
TEST_F(SessionTest, WhyTheMachineCannotBeWokenIsPassedOn)
{
    Session& s = Start("08:00:00=a\r\n", At(7, 0, 0));
    QSignalSpy problem(&s, &Session::MachineWakeProblemChanged);
    machineWaker.Fail(u"没有唤醒电脑的权限"_s);
    ASSERT_EQ(problem.count(), 1);
    EXPECT_EQ(s.MachineWakeProblem(), u"没有唤醒电脑的权限"_s);
}

// A muted output found at the ring is said in the alarm's notification, and
// the ring's loudness follows the settings.
TEST_F(SessionTest, AMutedOutputIsSaidInTheAlarmsNotification)
{
    Session& s = Start("07:00:10=a\r\n07:00:20=b\r\n", At(7, 0, 0));
    EXPECT_EQ(ring.outputRestores, 1) << "what a killed run left raised is put back at start";
    s.ChangeSettings([](AlarmSettings& v) {
        v.ringVolumePercent = 40;
        v.ringFadeIn = true;
        v.ringWhenMuted = false;
    });
    EXPECT_EQ(ring.loudness, (RingLoudness{40, true, false}));

    WakeAt(At(7, 0, 10));
    ring.ReportOutputNote(u"系统声音已静音"_s);
    QCoreApplication::processEvents();
    ASSERT_EQ(Presented().size(), 2);
    EXPECT_EQ(Presented()[1].name, Presented()[0].name) << "the same notification, replaced";
    EXPECT_EQ(Presented()[1].alertBody, u"通知内容a\n（系统声音已静音）"_s);

    // Told after the ring stopped: nothing is on screen to say it in.
    s.StopRing();
    ring.ReportOutputNote(u"系统声音已静音"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(Presented().size(), 2);
    WakeAt(At(7, 0, 20));
    ASSERT_EQ(Presented().size(), 3);
    EXPECT_EQ(Presented()[2].alertBody, u"通知内容b"_s) << "the note went with the last ring";
}

// A window that watches ticks the session itself: the waker only asks it to.
TEST_F(SessionTest, WatchedTheWakerAsksTheWindowToTick)
{
    Session& s = Start("07:00:10=a\r\n", At(7, 0, 0));
    s.SetWatched(true);
    QSignalSpy wanted(&s, &Session::TickWanted);
    WakeAt(At(7, 0, 10));
    EXPECT_EQ(wanted.count(), 1);
    EXPECT_FALSE(ring.ringing);
    s.Tick();
    EXPECT_TRUE(ring.ringing);
    EXPECT_FALSE(waker.armedInMs) << "the window's timer ticks, not the waker";
}

// A snooze from the notification stops the ring, is kept over a restart, and
// rings again after its length.
TEST_F(SessionTest, ASnoozeIsKeptAndComesBack)
{
    Start("07:00:10=a\r\n", At(7, 0, 0));
    WakeAt(At(7, 0, 10));
    emit notifiers.made->Snoozed(Presented()[0].name);
    EXPECT_FALSE(ring.ringing);
    EXPECT_TRUE(QFile::exists(dir.filePath(u"state/snoozes.json"_s)));

    session.reset();
    notifiers.made = nullptr;
    Start("07:00:10=a\r\n", clock.Now());
    WakeAt(At(7, 5, 10));
    EXPECT_TRUE(ring.ringing);
    ASSERT_EQ(Presented().size(), 1);
    EXPECT_EQ(Presented()[0].alertBody, u"通知内容a"_s);
}

// Unwatched, the countdown's end rings and is presented, and tells whoever
// shows it.
TEST_F(SessionTest, UnwatchedTheCountdownEndsAndRings)
{
    Session& s = Start("", At(7, 0, 0));
    s.StartCountdown(0, 0, 30);
    s.Tick();
    QSignalSpy ticked(&s, &Session::CountdownTicked);
    WakeAt(At(7, 0, 30));
    EXPECT_TRUE(ring.ringing);
    ASSERT_EQ(Presented().size(), 1);
    EXPECT_EQ(Presented()[0].title, u"倒计时结束"_s);
    ASSERT_GE(ticked.count(), 1);
    EXPECT_EQ(ticked.last().at(0).value<Countdown::Display>(), Countdown::Display{});
    s.StopCountdown();
    EXPECT_FALSE(ring.ringing);
    EXPECT_EQ(s.Schedule().CountdownTimer().CurrentState(), Countdown::State::Ready);
}

// A change of the settings takes effect at once and is saved beside the list.
TEST_F(SessionTest, SettingsApplyAndAreSaved)
{
    Session& s = Start("", At(7, 0, 0));
    QSignalSpy applied(&s, &Session::SettingsApplied);
    s.ChangeSettings([](AlarmSettings& v) {
        v.snoozeMinutes = 10;
        v.ring = u"theme:bell"_s;
    });
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(s.SnoozeMinutes(), 10);
    EXPECT_EQ(ring.sound, u"theme:bell"_s);
    QFile ini(dir.filePath(u"vellidor.ini"_s));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("snooze-minutes=10")) << text.constData();
}

// A list deleted by the user stays deleted until the next change. A change
// before the status said so is refused once, with the reason; after it, the
// change writes the rows again.
TEST_F(SessionTest, AListDeletedIsWrittenAgainOnlyOnceTheUserWasTold)
{
    Session& s = Start("08:00:00=a\r\n", At(7, 0, 0));
    QFile::remove(DatPath());
    ListOutcome refused = s.Add(u"09:00:00=b"_s);
    EXPECT_FALSE(refused.done);
    EXPECT_TRUE(refused.refusal.contains(DatPath())) << refused.refusal.toStdString();
    EXPECT_TRUE(s.List().Gone());
    EXPECT_EQ(DatBytes(), "<missing>");
    EXPECT_TRUE(s.Add(u"09:00:00=b"_s).done);
    EXPECT_EQ(DatBytes(), "08:00:00=a\r\n09:00:00=b\r\n");
    EXPECT_FALSE(s.List().Gone());

    QSignalSpy gone(&s.List(), &AlarmList::GoneChanged);
    QFile::remove(DatPath());
    s.List().FileChanged();
    EXPECT_TRUE(s.List().Gone());
    EXPECT_EQ(DatBytes(), "<missing>") << "not written again behind the user's back";
    EXPECT_TRUE(s.Remove(0).done);
    EXPECT_EQ(DatBytes(), "09:00:00=b\r\n");
    EXPECT_EQ(gone.count(), 2);
}

} // namespace
