#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

// Why a ring cannot be heard.
enum class RingFailure
{
    NoLibrary,
    NoClip,
    Unreachable,
    Refused,
    // Connected, or connecting, and no sound taken: the server is stopped or hung.
    Silent,
};

// What is said of a ring that cannot be heard, from whichever thread finds
// it: one line on standard error until a ring plays again; the handler each
// time a ring asked for fails, and once more when one is heard.
class RingReports
{
public:
    // The handler must neither call back into the ring nor wait for another thread.
    void SetHandler(std::function<void(const QString& reason)> handler);
    // A ring was asked for: its failure is news.
    void Asked() { armed_ = true; }
    void Failed(RingFailure cause, const char* detail);
    void Heard();

    // Told when a preview is over: played to its end, or not played at all.
    void SetPreviewEndHandler(std::function<void()> handler);
    void PreviewEnded();

private:
    void Tell(const QString& reason);

    // Held while the handler runs, so that once it is replaced the old one is
    // never called again.
    std::mutex handlerMutex_;
    std::function<void(const QString& reason)> handler_;
    std::function<void()> previewEnd_;
    std::atomic<bool> toldStderr_{false};
    std::atomic<bool> armed_{false};
    std::atomic<bool> failing_{false};
};

// The note a ring adds to the alarm's notification, from whichever thread
// finds it: what was found of the output it plays on, and a chosen sound
// that gave way to the built-in ring. Told when it changes; empty once the
// ring stops.
class RingNotes
{
public:
    // The handler must neither call back into the ring nor wait for another thread.
    void SetHandler(std::function<void(const QString& note)> handler);
    void Output(const QString& note);
    void Sound(const QString& note);
    void Ended();

private:
    // Under mutex_.
    void Tell();

    std::mutex mutex_;
    std::function<void(const QString& note)> handler_;
    QString output_;
    QString sound_;
    QString told_;
};

// The note for a chosen sound that cannot be played, and why.
QString PassedOverNote(const QString& problem);
