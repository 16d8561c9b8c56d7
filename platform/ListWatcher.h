#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QSocketNotifier;
class QTimer;

// Tells when the list's file may have been written by another program: an
// editor writing it in place, a tool renaming another file over it, or one
// deleting it and creating it anew. The folder is watched too, since a file
// renamed over or created anew is not the one the watch was on, and a folder
// deleted or renamed away may be made again. Bursts of
// changes come out as one, a short while after the last, and only once the
// file is whole: a program still writing it has not closed it.
class ListWatcher final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSettleMs = 150;

    ListWatcher(const QString& path, QObject* parent, int settleMs = kSettleMs);
    ~ListWatcher() override;

    // Another program has written to the file and not yet closed it: what
    // it holds now may be half of what it will hold.
    bool BeingWritten();

signals:
    void Changed();

private:
    void Arm(bool anew);
    void Touched();
    void WatchWrites();
    void WatchFolderItself(const QString& folder);
    void ReadWrites();

    QString path_;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* settle_ = nullptr;
    // The kernel's word on writes to the file, which Qt's watcher does not
    // pass on: written to, then closed.
    int writesFd_ = -1;
    int writesWatch_ = -1;
    int folderWatch_ = -1;
    QSocketNotifier* writes_ = nullptr;
    bool writing_ = false;
};
