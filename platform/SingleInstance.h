#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class LocalServer;

// One running copy per alarm file: two copies would each rewrite time.dat
// from their own list and ring twice. The first copy locks a file in the
// user's own state folder, named after the list and the machine, so that a
// copy started in another session finds the lock as well; no other user can
// open that file, so none can keep the program from starting. It also
// listens in the user's runtime folder, and a later copy of the same file
// asks it there to show its window.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role
    {
        First,
        Another,
        Busy,
        Failed
    };

    // runtimeFolder empty means the user's runtime folder. The lock goes in
    // the state folder as $XDG_STATE_HOME names it at construction.
    explicit SingleInstance(const QString& alarmFilePath, QString runtimeFolder = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // First: this copy runs and will hear ShowRequested. Another: a running
    // copy of this user holds the file and was asked to show itself; this one
    // must leave at once without touching anything. Busy: a copy this one
    // cannot reach (another session, with a runtime folder of its own) holds
    // the file; this one must leave as well, after telling the user. Failed:
    // no guard could be set up (reason in Error()); the caller may run
    // without it.
    Role Claim();
    QString Error() const { return error_; }

    // How long a later copy tries to reach a running copy that may still be
    // starting.
    void SetAnswerWait(std::chrono::milliseconds wait) { answerWait_ = wait; }

    // A path in the runtime folder, or a name in the abstract namespace when
    // that path would be too long for a unix socket.
    QString ServerName() const;

Q_SIGNALS:
    void ShowRequested();

private:
    enum class Lock
    {
        Taken,
        Held,
        Unavailable
    };
    // The file whose lock marks the running copy.
    QString LockPath() const;
    Lock LockInStateFolder();
    Role ClaimInRuntimeFolder();
    void Listen();

    QString alarmFilePath_;
    QString runtime_;
    QString stateFolder_;
    QString key_;
    QString error_;
    std::chrono::milliseconds answerWait_{3000};
    int lockDescriptor_ = -1;
    std::unique_ptr<QLockFile> runtimeLock_;
    // Listening once this copy runs.
    std::unique_ptr<LocalServer> server_;
};
