#pragma once

#include <QByteArray>
#include <QString>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// What a child process reports back: how it ended, the text it returned and
// what it wrote to standard error.
struct ChildResult
{
    bool finished = false; // exited by itself before the watchdog
    int exitCode = -1;
    QString error;
    QString log;
};

namespace child_process {

inline QByteArray ReadAll(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    return bytes;
}

inline void WriteAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n =
            write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0)
            _exit(3);
        done += n;
    }
}

} // namespace child_process

// Runs action in a child process, which may first give up privileges or cap
// its memory: so a read that would block or go on without end fails the test
// instead of hanging it or exhausting the machine.
inline ChildResult RunInChild(const std::function<int()>& prepare,
                              const std::function<QString()>& action)
{
    int out[2];
    int log[2];
    if (pipe(out) != 0)
        return {};
    if (pipe(log) != 0) {
        close(out[0]);
        close(out[1]);
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        close(log[0]);
        dup2(log[1], STDERR_FILENO);
        if (const int code = prepare(); code != 0)
            _exit(code);
        QByteArray message;
        try {
            message = action().toUtf8();
        } catch (...) {
            message = "<exception>";
        }
        child_process::WriteAll(out[1], message);
        _exit(0);
    }
    close(out[1]);
    close(log[1]);
    ChildResult result;
    int status = 0;
    // A watchdog, not a clock: the child either answers at once or is stuck.
    for (int waited = 0; waited < 1000; ++waited) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            result.finished = true;
            break;
        }
        usleep(10'000);
    }
    if (!result.finished) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    result.error = QString::fromUtf8(child_process::ReadAll(out[0]));
    result.log = QString::fromUtf8(child_process::ReadAll(log[0]));
    close(out[0]);
    close(log[0]);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return result;
}

inline ChildResult RunInChild(const std::function<QString()>& action)
{
    return RunInChild([] { return 0; }, action);
}
