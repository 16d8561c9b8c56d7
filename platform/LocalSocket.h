#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QSocketNotifier;

// The unix socket a running copy listens on, and the request a later copy
// sends there to have its window shown. A name that starts with '/' is a
// path; any other is a name in the abstract namespace, which every local user
// can reach, so there both ends make sure the other runs as the same user.

// Whether a path is short enough to listen on.
bool FitsLocalSocket(const QString& path);

class LocalServer : public QObject
{
    Q_OBJECT
public:
    explicit LocalServer(QObject* parent = nullptr);
    // Stops listening; a path listened on is removed.
    ~LocalServer() override;

    // 0 when it listens, else the system's error number.
    int Listen(const QString& name);

Q_SIGNALS:
    void ShowRequested();

private:
    void Accept();
    bool Abstract() const { return !name_.startsWith(QLatin1Char('/')); }

    QString name_;
    int listenDescriptor_ = -1;
    QSocketNotifier* listening_ = nullptr;
};

// Asks the copy listening at name to show its window. It may still be
// starting and not listen yet, so this tries again until wait has passed.
bool AskToShow(const QString& name, std::chrono::milliseconds wait);
