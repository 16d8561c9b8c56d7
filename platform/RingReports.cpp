#include "RingReports.h"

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
                                                           : "the sound server refused the sound";
    if (!toldStderr_.exchange(true)) {
        std::fprintf(stderr, "vellidor: the alarm cannot ring, %s: %s\n", what, detail);
        std::fflush(stderr);
    }
    if (!armed_.exchange(false)) {
        return;
    }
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
