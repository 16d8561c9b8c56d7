#pragma once

#include "CorePrinters.h"
#include "ErrorSink.h"
#include "FakeAlarmSounds.h"
#include "FakeClock.h"
#include "FakeErrorSink.h"
#include "FakeLauncher.h"
#include "FakeLoginStart.h"
#include "FakeMachineWaker.h"
#include "FakeNotifier.h"
#include "FakeRing.h"
#include "FakeSleepInhibitor.h"
#include "FakeSoundFileChooser.h"
#include "FakeTrayHost.h"
#include "FakeUrlOpener.h"
#include "FakeWaker.h"
#include "GuiPrinters.h"
#include "ListFile.h"
#include "ListRows.h"
#include "Session.h"
#include "Unit1.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

inline constexpr char kTestHost[] = "vellidor.test";

// One real TForm1 and the session it shows, over a temporary folder that
// stands in for the program's own, with every service faked and no timer
// running.
class WindowTest : public ::testing::Test
{
protected:
    QString ExePath() const { return dir.filePath(QStringLiteral("vellidor")); }
    QString DatPath() const { return dir.filePath(QStringLiteral("time.dat")); }

    void WriteDat(const QByteArray& bytes) const { WriteListFile(DatPath(), bytes); }
    // The bytes of time.dat, or "<missing>" when there is no such file.
    QByteArray DatBytes() const { return ListFileBytes(DatPath()); }

    TForm1& Open()
    {
        const int asked = notifiers.asked;
        notifiers.made = nullptr;
        // The window goes first: it shows the session.
        form.reset();
        session.reset();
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
                     .codec = listCodec,
                     .copyPath = dir.filePath(QStringLiteral("state/list-copy.dat"))},
            .settingsFallbackPath = dir.filePath(QStringLiteral("config/vellidor.ini")),
            .snoozeStatePath = dir.filePath(QStringLiteral("state/snoozes.json")),
            .bootId = bootId,
        });
        form = std::make_unique<TForm1>(FormServices{
            .session = *session,
            .urlOpener = opener,
            .launcher = launcher,
            .tray = tray,
            .errors = realErrorBox ? static_cast<ErrorSink&>(realBoxes) : errors,
            .sounds = sounds,
            .soundFiles = soundFiles,
            .executablePath = ExePath(),
            .siteHost = QString::fromLatin1(kTestHost),
            .readAhead = readAhead,
        });
        realBoxes.SetWindow(form.get());
        // What the window does once its first frame is out (or at once, never
        // shown) happens before the test looks.
        for (int i = 0; i < 100 && notifiers.asked == asked; ++i)
            QCoreApplication::processEvents();
        notifier = notifiers.made;
        return *form;
    }

    // A list on disk, the window opened over it at a time, and its first tick.
    TForm1& OpenTicking(const QByteArray& list, const QDateTime& at)
    {
        WriteDat(list);
        clock.SetNow(at);
        TForm1& f = Open();
        f.Timer_SYSTIMETimer();
        return f;
    }

    // Time passes until at (a step of the wall clock alone when at is
    // earlier), then one tick of the window's clock.
    void TickAt(const QDateTime& at)
    {
        if (at > clock.Now())
            clock.Advance(clock.Now().msecsTo(at));
        else
            clock.SetNow(at);
        form->Timer_SYSTIMETimer();
    }

    QStringList Items() const { return form->ListModel->Lines(); }
    ListRows Rows() const { return ListRows(*form); }

    QTemporaryDir dir;
    FakeClock clock;
    FakeRing ring;
    FakeNotifierFactory notifiers;
    FakeUrlOpener opener;
    FakeLauncher launcher;
    FakeLoginStart loginStart;
    FakeTrayHost tray;
    FakeWaker waker;
    FakeMachineWaker machineWaker;
    FakeSleepInhibitor inhibitor;
    FakeErrorSink errors;
    MessageBoxes realBoxes;
    bool realErrorBox = false;
    QByteArray listCodec = QByteArrayLiteral("UTF-8");
    QString bootId = QStringLiteral("boot-1");
    FakeAlarmSounds sounds;
    FakeSoundFileChooser soundFiles;
    ListReadAhead* readAhead = nullptr; // time.dat as read before the window
    FakeNotifier* notifier = nullptr;   // the one the session made, owned by it
    std::unique_ptr<Session> session;
    std::unique_ptr<TForm1> form;
};
