// vellidor-wake: holds the one alarm timer that wakes the suspended machine
// for the program, which starts it and talks to it over a pipe (the protocol
// is in WakeCommand.h). It is given CAP_WAKE_ALARM as a file capability at
// install, so it keeps that one privilege and drops every other before it
// reads a byte. Plain C++ on libc: nothing else is loaded into it.

#include "WakeCommand.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

constexpr unsigned kWakeCapWord = CAP_WAKE_ALARM / 32;
constexpr std::uint32_t kWakeCapBit = 1u << (CAP_WAKE_ALARM % 32);

// "EPERM Operation not permitted"
std::string ErrnoText(int error)
{
    const char* name = ::strerrorname_np(error);
    std::string text = name ? name : "E";
    if (!name)
        text += std::to_string(error);
    text += ' ';
    text += std::strerror(error);
    return text;
}

// One answer, one line. A reader gone means the program is gone: the end.
void Say(std::string line)
{
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            std::_Exit(0);
        rest.remove_prefix(std::size_t(written));
    }
}

[[noreturn]] void Unavailable(const char* what, int error)
{
    const std::string text = ErrnoText(error);
    const std::size_t space = text.find(' ');
    Say(std::string(kWakeUnavailable) + ' ' + text.substr(0, space) + ' ' + what + ": " +
        text.substr(space + 1));
    std::_Exit(1);
}

bool GetCaps(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

// Whatever started it, it keeps CAP_WAKE_ALARM alone, effective, since the
// kernel asks for it again whenever the timer is set; nothing it could start
// would gain a privilege. Run by root, root's other capabilities go too.
void DropPrivileges()
{
    ::clearenv();
    if (::chdir("/") != 0)
        Unavailable("chdir", errno);
    // Nothing the parent left open is of use here.
    if (::close_range(STDERR_FILENO + 1, ~0u, 0) != 0) {
        for (int fd = STDERR_FILENO + 1; fd < 4096; ++fd)
            ::close(fd);
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        Unavailable("no_new_privs", errno);
    // Kernels before ambient capabilities have none to clear.
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        Unavailable("ambient capabilities", errno);
    // Only root may narrow the bounding set; others fail here and lose nothing.
    for (int cap = 0; ::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap) {
        if (cap != CAP_WAKE_ALARM)
            ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    }

    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3]{};
    if (!GetCaps(caps))
        Unavailable("capget", errno);
    const bool held = (caps[kWakeCapWord].permitted & kWakeCapBit) != 0;
    __user_cap_data_struct keep[_LINUX_CAPABILITY_U32S_3]{};
    if (held)
        keep[kWakeCapWord].permitted = keep[kWakeCapWord].effective = kWakeCapBit;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capset, &header, keep) != 0)
        Unavailable("capset", errno);
    // Trust what the kernel says is left, not the call's success.
    if (!GetCaps(caps))
        Unavailable("capget", errno);
    for (unsigned word = 0; word < _LINUX_CAPABILITY_U32S_3; ++word) {
        if (caps[word].permitted != keep[word].permitted ||
            caps[word].effective != keep[word].effective || caps[word].inheritable != 0)
            Unavailable("capset", EPERM);
    }
}

// The alarm timer, made anew for each disarm: the kernel keeps showing a
// disarmed alarm timer's last moment in /proc, and a fresh one shows none.
class AlarmTimer
{
public:
    // False, with errno, where the timer cannot be had.
    bool Make()
    {
        fd_ = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
        return fd_ >= 0;
    }

    void Arm(std::int64_t utcSeconds)
    {
        if (fd_ < 0 && !Make()) {
            Failed();
            return;
        }
        itimerspec when{};
        when.it_value.tv_sec = time_t(utcSeconds);
        if (::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr) != 0) {
            Failed();
            return;
        }
        Say(std::string(kWakeArmed) + ' ' + std::to_string(utcSeconds));
    }

    void Disarm()
    {
        if (fd_ >= 0) {
            const itimerspec off{};
            if (::timerfd_settime(fd_, 0, &off, nullptr) != 0) {
                Failed();
                return;
            }
            ::close(fd_);
            // Where a new one cannot be had now, the next arm tries again.
            Make();
        }
        Say(std::string(kWakeDisarmed));
    }

private:
    static void Failed() { Say(std::string(kWakeFailed) + ' ' + ErrnoText(errno)); }

    int fd_ = -1;
};

void Answer(AlarmTimer& timer, std::string_view line, bool tooLong)
{
    const WakeCommand command =
        tooLong ? WakeCommand{WakeCommand::Kind::Refused, 0, "too long"} : ParseWakeCommand(line);
    switch (command.kind) {
    case WakeCommand::Kind::Refused:
        Say(std::string(kWakeRefused) + ' ' + std::string(command.why));
        return;
    case WakeCommand::Kind::Disarm:
        timer.Disarm();
        return;
    case WakeCommand::Kind::Arm:
        if (command.utcSeconds > std::numeric_limits<time_t>::max()) {
            Say(std::string(kWakeRefused) + " out of range");
            return;
        }
        timer.Arm(command.utcSeconds);
        return;
    }
}

} // namespace

int main()
{
    // A write to a program that is gone fails, and ends it, rather than a signal.
    std::signal(SIGPIPE, SIG_IGN);
    DropPrivileges();
    AlarmTimer timer;
    if (!timer.Make())
        Unavailable("timerfd_create", errno);
    Say(std::string(kWakeReady));

    // Blocked in read between commands: no timer of its own, no polling.
    WakeLineReader reader;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0 ? 0 : 1;
        reader.Feed(
            std::string_view(buffer, std::size_t(got)),
            [&timer](std::string_view line, bool tooLong) { Answer(timer, line, tooLong); });
    }
}
