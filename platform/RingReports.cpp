/*
 * Passes what rings and previews report, from whichever thread, to the handlers, and drops
 * repeats. In RingReports, Asked arms one failure message, Failed spends it, and Heard arms it
 * again and takes back a failure that was told. RingNotes joins its two notes and tells the result
 * only when it changed. Handlers run with the object's mutex held, so one that calls back into the
 * same object would deadlock.
 */
#include "RingReports.h"

#include <QStringList>

#include <cstdio>

void RingReports::SetHandler(std::function<void(const QString& reason)> handler)
{
    const std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
}

void RingReports::Tell(const QString& reason)
{
    const std::lock_guard lock(handlerMutex_);
    if (handler_) {
        handler_(reason);
    }
}

void RingReports::Failed(RingFailure cause, const char* detail)
{
    const char* what = cause == RingFailure::NoLibrary     ? "the sound server cannot be reached"
                       : cause == RingFailure::NoClip      ? "its sound clip is unreadable"
                       : cause == RingFailure::Unreachable ? "the sound server cannot be reached"
                       : cause == RingFailure::Silent      ? "the sound server does not answer"
                                                           : "the sound server refused the sound";
    // The exchange tests and sets in one step, so of two threads failing together only one prints.
    // Heard clears the flag.
    if (!toldStderr_.exchange(true)) {
        std::fprintf(stderr, "vellidor: the alarm cannot ring, %s: %s\n", what, detail);
        std::fflush(stderr);
    }
    // Attempts that fail again during the same ring stop here, until Asked or Heard arms the flag.
    if (!armed_.exchange(false)) {
        return;
    }
    // Set before Tell, so that Heard knows there is a failure to take back with an empty reason.
    failing_ = true;
    const QString why = QString::fromLocal8Bit(detail);
    switch (cause) {
    case RingFailure::NoLibrary:
        Tell(QStringLiteral("缺少声音服务器的客户端库（%1）").arg(why));
        break;
    case RingFailure::NoClip:
        Tell(QStringLiteral("内置铃声无法读取"));
        break;
    case RingFailure::Unreachable:
        Tell(QStringLiteral("连不上声音服务器（%1）").arg(why));
        break;
    case RingFailure::Refused:
        Tell(QStringLiteral("声音服务器拒绝播放（%1）").arg(why));
        break;
    case RingFailure::Silent:
        Tell(QStringLiteral("声音服务器没有响应"));
        break;
    }
}

void RingReports::Heard()
{
    // The next time the ring cannot play is news again.
    toldStderr_ = false;
    armed_ = true;
    if (failing_.exchange(false)) {
        Tell(QString());
    }
}

void RingReports::SetPreviewEndHandler(std::function<void()> handler)
{
    const std::lock_guard lock(handlerMutex_);
    previewEnd_ = std::move(handler);
}

void RingReports::PreviewEnded()
{
    const std::lock_guard lock(handlerMutex_);
    if (previewEnd_)
        previewEnd_();
}

void RingNotes::SetHandler(std::function<void(const QString& note)> handler)
{
    const std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void RingNotes::Output(const QString& note)
{
    const std::lock_guard lock(mutex_);
    output_ = note;
    Tell();
}

void RingNotes::Sound(const QString& note)
{
    const std::lock_guard lock(mutex_);
    sound_ = note;
    Tell();
}

void RingNotes::Ended()
{
    const std::lock_guard lock(mutex_);
    output_.clear();
    sound_.clear();
    Tell();
}

void RingNotes::Tell()
{
    QStringList parts;
    // The sound's note comes first, whichever was set first; an empty one is left out, so no
    // separator stands alone.
    for (const QString* part : {&sound_, &output_}) {
        if (!part->isEmpty()) {
            parts << *part;
        }
    }
    const QString note = parts.join(QStringLiteral("；"));
    if (note == told_) {
        return;
    }
    // Recorded even with no handler set, so a handler set later hears nothing until the note
    // changes.
    told_ = note;
    if (handler_) {
        handler_(note);
    }
}

QString PassedOverNote(const QString& problem)
{
    return QStringLiteral("所选铃声无法播放，已改用内置铃声：%1").arg(problem);
}
