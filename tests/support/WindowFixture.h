#pragma once

#include "FakeClock.h"
#include "FakeNotifier.h"
#include "FakeRing.h"
#include "FakeShortcutWriter.h"
#include "FakeUrlOpener.h"
#include "Unit1.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

inline constexpr char kTestHost[] = "vellidor.test";

// One real TForm1 over a temporary folder that stands in for the program's
// own, with every service faked and no timer running.
class WindowTest : public ::testing::Test
{
protected:
    QString ExePath() const { return dir.filePath(QStringLiteral("vellidor")); }
    QString DatPath() const { return dir.filePath(QStringLiteral("time.dat")); }

    void WriteDat(const QByteArray& bytes) const
    {
        QFile file(DatPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The bytes of time.dat, or "<missing>" when there is no such file.
    QByteArray DatBytes() const
    {
        QFile file(DatPath());
        if (!file.open(QIODevice::ReadOnly))
            return QByteArrayLiteral("<missing>");
        return file.readAll();
    }

    TForm1& Open()
    {
        FormServices services;
        services.clock = &clock;
        services.ring = &ring;
        if (withNotifier) {
            services.createNotifier = [this](QObject* parent) {
                notifier = new FakeNotifier(notifierAvailable, parent);
                return notifier;
            };
        }
        services.urlOpener = &opener;
        services.createShortcut = shortcuts.Function();
        services.executablePath = ExePath();
        services.siteHost = QString::fromLatin1(kTestHost);
        if (!realErrorBox)
            services.errorBox = [this](const QString& text) {
                boxes.append(text);
                if (whileBoxOpen)
                    whileBoxOpen();
            };
        services.trayAvailable = [this] {
            return trayAvailable;
        };
        services.autostartEnabled = [this] {
            return autostart;
        };
        services.setAutostart = [this](bool enabled) {
            if (!autostartWritable)
                return false;
            autostart = enabled;
            return true;
        };
        services.refusalBox = [this](const QString& text) {
            refusals.append(text);
        };
        services.errorLog = [this](const QString& text) {
            logged.append(text);
        };
        services.startTimers = false;
        form = std::make_unique<TForm1>(std::move(services));
        return *form;
    }

    QStringList Items() const
    {
        QStringList items;
        for (int i = 0; i < form->ListBox1->count(); ++i)
            items.append(EntryOf(form->ListBox1->item(i)));
        return items;
    }

    QTemporaryDir dir;
    FakeClock clock;
    FakeRing ring;
    FakeUrlOpener opener;
    FakeShortcutWriter shortcuts;
    bool realErrorBox = false;
    bool withNotifier = true;
    bool notifierAvailable = true;
    bool trayAvailable = true;
    bool autostart = false;           // the autostart entry points at us
    bool autostartWritable = true;    // the autostart folder takes a change
    FakeNotifier* notifier = nullptr; // owned by the window
    QStringList boxes;                // texts of the error boxes shown
    QStringList logged;               // errors sent to the log instead
    QStringList refusals;             // warnings about the user's input
    std::function<void()> whileBoxOpen;
    std::unique_ptr<TForm1> form;
};
