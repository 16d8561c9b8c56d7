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

private:
    void Tell(const QString& reason);

    // Held while the handler runs, so that once it is replaced the old one is
    // never called again.
    std::mutex handlerMutex_;
    std::function<void(const QString& reason)> handler_;
    std::atomic<bool> toldStderr_{false};
    std::atomic<bool> armed_{false};
    std::atomic<bool> failing_{false};
};
