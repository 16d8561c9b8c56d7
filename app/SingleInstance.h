#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One running copy per alarm file: two copies would each rewrite time.dat
// from their own list and ring twice. The first copy holds a lock in the
// user's runtime folder and listens there; a later copy of the same file asks
// it to show its window and then leaves.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role
    {
        First,
        Another,
        Failed
    };

    // runtimeFolder empty means the user's runtime folder.
    explicit SingleInstance(const QString& alarmFilePath, QString runtimeFolder = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // First: this copy runs and will hear ShowRequested. Another: a running
    // copy holds the file and was asked to show itself (Error() says so if it
    // did not answer); this one must leave at once without touching anything.
    // Failed: no lock could be set up (reason in Error()); the caller may run
    // without the guard.
    Role Claim();
    QString Error() const { return error_; }

    QString LockPath() const;
    // A path in the runtime folder, or a name in the abstract namespace when
    // that path would be too long for a unix socket.
    QString ServerName() const;

Q_SIGNALS:
    void ShowRequested();

private:
    bool AskRunningCopyToShow();
    bool Abstract() const;

    QString folder_;
    QString key_;
    QString error_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};
