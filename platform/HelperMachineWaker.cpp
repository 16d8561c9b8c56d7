/*
 * Keeps one helper process armed with a single wake time, exchanging text lines over its standard
 * input and output. WakeAt starts the process when none runs and writes an arm line; Disarm takes
 * the time back but leaves the process running. Answers and the process's end arrive as signals
 * and become a problem text in the user's language. Three optional times steer it: the one wanted,
 * the one the running helper was last told, and the one at which it was given up.
 */
#include "HelperMachineWaker.h"

#include "WakeCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>

#ifndef VELLIDOR_WAKE_HELPER_FROM_BIN
#error                                                                                             \
    "VELLIDOR_WAKE_HELPER_FROM_BIN must give the installed helper, relative to the program's folder"
#endif
#ifndef VELLIDOR_WAKE_HELPER_NAME
#error "VELLIDOR_WAKE_HELPER_NAME must give the helper's file name"
#endif

namespace {

bool Is(const QString& word, std::string_view expected)
{
    // A string_view need not end in a NUL, so its length is passed along.
    return word == QLatin1String(expected.data(), qsizetype(expected.size()));
}

// The helper answers at once; this bounds only the wait when the program ends.
constexpr int kEndWaitMs = 1000;

QString Missing(const QString& path)
{
    return QStringLiteral("找不到唤醒助手程序 %1")
        .arg(path.isEmpty() ? QStringLiteral(VELLIDOR_WAKE_HELPER_NAME) : path);
}

// "unavailable <ERRNO> <what>: <reason>": the timer could not be had.
QString Unavailable(const QString& path, const QString& rest)
{
    const QString error = rest.section(u' ', 0, 0);
    if (error == u"EPERM") {
        return QStringLiteral("唤醒助手程序 %1 没有唤醒电脑的权限（CAP_WAKE_ALARM），"
                              "安装软件包时会设置它")
            .arg(path);
    }
    if (error == u"EINVAL" || error == u"ENODEV" || error == u"EOPNOTSUPP" || error == u"ENOTSUP") {
        return QStringLiteral("这台电脑没有能唤醒它的闹钟定时器（%1）").arg(rest);
    }
    return QStringLiteral("无法取得闹钟定时器（%1）").arg(rest);
}

} // namespace

HelperMachineWaker::HelperMachineWaker(QString helperPath, QObject* parent)
    : MachineWaker(parent), helperPath_(std::move(helperPath))
{}

HelperMachineWaker::~HelperMachineWaker()
{
    if (!helper_)
        return;
    // Without this, the waits below would deliver finished to Ended, which clears helper_ and
    // emits from an object being destroyed.
    disconnect(helper_, nullptr, this, nullptr);
    // The end of its input ends the helper, and the wake with it.
    helper_->closeWriteChannel();
    if (!helper_->waitForFinished(kEndWaitMs)) {
        helper_->kill();
        helper_->waitForFinished(kEndWaitMs);
    }
}

QString HelperMachineWaker::HelperFor(const QString& executablePath)
{
    if (executablePath.isEmpty())
        return {};
    const QString folder = QFileInfo(executablePath).absolutePath();
    // With a relative path of ../libexec/h, /usr/bin/app gives /usr/libexec/h.
    const QString installed =
        QDir::cleanPath(folder + u'/' + QStringLiteral(VELLIDOR_WAKE_HELPER_FROM_BIN));
    const QString beside = folder + u'/' + QStringLiteral(VELLIDOR_WAKE_HELPER_NAME);
    if (!QFileInfo(installed).isFile() && QFileInfo(beside).isFile())
        return beside;
    return installed;
}

void HelperMachineWaker::WakeAt(qint64 utcSeconds)
{
    if (utcSeconds > kWakeLatest) {
        Disarm();
        return;
    }
    // A moment passed wakes nothing, like the epoch's first second.
    utcSeconds = std::max<qint64>(utcSeconds, kWakeEarliest);
    // Set before Start, which copies it to gaveUpAt_ on failure, and after the clamp, so that two
    // moments already passed count as the same one.
    wanted_ = utcSeconds;
    if (!helper_ && (gaveUpAt_ == utcSeconds || !Start()))
        return;
    // Asking again for the same moment writes nothing. A fresh helper still gets its line, since
    // Start empties sent_.
    if (sent_ == utcSeconds)
        return;
    sent_ = utcSeconds;
    Send("arm " + QByteArray::number(utcSeconds) + '\n');
}

void HelperMachineWaker::Disarm()
{
    // Turned off and on again, it tries once more.
    gaveUpAt_.reset();
    // Emptied even when no helper runs: one that ends from now on leaves gaveUpAt_ empty, and the
    // next WakeAt starts another.
    wanted_.reset();
    if (!helper_ || !sent_)
        return;
    sent_.reset();
    Send("disarm\n");
}

bool HelperMachineWaker::Start()
{
    const QFileInfo file(helperPath_);
    if (helperPath_.isEmpty() || !file.isFile() || !file.isExecutable()) {
        gaveUpAt_ = wanted_;
        SetProblem(Missing(helperPath_));
        return false;
    }
    helper_ = new QProcess(this);
    helper_->setProgram(helperPath_);
    // Nothing of the program's environment reaches it, not even a preload.
    helper_->setProcessEnvironment(QProcessEnvironment());
    helper_->setWorkingDirectory(QStringLiteral("/"));
    helper_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sent_.reset();
    explained_ = false;
    connect(helper_, &QProcess::readyReadStandardOutput, this, &HelperMachineWaker::ReadAnswers);
    connect(helper_, &QProcess::finished, this, &HelperMachineWaker::Ended);
    connect(helper_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || !helper_)
            return;
        SetProblem(QStringLiteral("无法启动唤醒助手程序 %1（%2）")
                       .arg(helperPath_, helper_->errorString()));
        // The process is still emitting this signal, so it can't be deleted on the spot.
        helper_->deleteLater();
        helper_ = nullptr;
        sent_.reset();
        gaveUpAt_ = wanted_;
    });
    helper_->start(QIODevice::ReadWrite);
    // A failure reported from within start() has already run the handler above and cleared
    // helper_; one reported later clears sent_ as well.
    return helper_ != nullptr;
}

void HelperMachineWaker::Send(const QByteArray& line)
{
    helper_->write(line);
}

void HelperMachineWaker::ReadAnswers()
{
    if (!helper_)
        return;
    // Half a line stays in the process's buffer until the rest of it comes.
    while (helper_->canReadLine())
        Answered(QString::fromUtf8(helper_->readLine()).trimmed());
}

void HelperMachineWaker::Answered(const QString& line)
{
    // For "unavailable EPERM open: denied", word is "unavailable" and rest is "EPERM open:
    // denied", from which Unavailable takes "EPERM".
    const QString word = line.section(u' ', 0, 0);
    const QString rest = line.section(u' ', 1);
    if (Is(word, kWakeReady)) {
        SetProblem({});
    } else if (Is(word, kWakeUnavailable)) {
        explained_ = true;
        SetProblem(Unavailable(helperPath_, rest));
    } else if (Is(word, kWakeFailed)) {
        SetProblem(QStringLiteral("无法设定唤醒时间（%1）").arg(rest));
    } else if (Is(word, kWakeRefused)) {
        // Only this program writes to it: a command refused is a fault here.
        qWarning("%s refused a command: %s", VELLIDOR_WAKE_HELPER_NAME, qPrintable(rest));
    }
}

void HelperMachineWaker::Ended()
{
    // The helper's last words may still be unread. Read first, an "unavailable" sets explained_,
    // and its reason isn't overwritten by the bare exit code.
    ReadAnswers();
    if (!explained_) {
        const QString how = helper_->exitStatus() == QProcess::CrashExit
                                ? QStringLiteral("崩溃")
                                : QStringLiteral("退出码 %1").arg(helper_->exitCode());
        SetProblem(QStringLiteral("唤醒助手程序意外结束（%1）").arg(how));
    }
    helper_->deleteLater();
    helper_ = nullptr;
    sent_.reset();
    gaveUpAt_ = wanted_;
}

void HelperMachineWaker::SetProblem(const QString& problem)
{
    if (problem == problem_)
        return;
    problem_ = problem;
    emit ProblemChanged(problem_);
}
