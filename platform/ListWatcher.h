#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QTimer;

// Tells when the list's file may have been written by another program: an
// editor writing it in place, a tool renaming another file over it, or one
// deleting it and creating it anew. The folder is watched too, since a file
// renamed over or created anew is not the one the watch was on. Bursts of
// changes come out as one, a short while after the last.
class ListWatcher final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSettleMs = 150;

    ListWatcher(const QString& path, QObject* parent, int settleMs = kSettleMs);

signals:
    void Changed();

private:
    void Arm(bool anew);
    void Touched();

    QString path_;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* settle_ = nullptr;
};
