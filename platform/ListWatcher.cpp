#include "ListWatcher.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

ListWatcher::ListWatcher(const QString& path, QObject* parent, int settleMs)
    : QObject(parent), path_(QFileInfo(path).absoluteFilePath()),
      watcher_(new QFileSystemWatcher(this)), settle_(new QTimer(this))
{
    settle_->setSingleShot(true);
    settle_->setInterval(settleMs);
    connect(settle_, &QTimer::timeout, this, [this] {
        Arm(true);
        emit Changed();
    });
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &ListWatcher::Touched);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &ListWatcher::Touched);
    Arm(false);
}

void ListWatcher::Arm(bool anew)
{
    const QString folder = QFileInfo(path_).absolutePath();
    if (!watcher_->directories().contains(folder) && QFileInfo(folder).isDir())
        watcher_->addPath(folder);
    // A watch stays with the file it was put on, which a rename over the list
    // or a file created in its place is not: once a burst is over it is put
    // on whatever file has the name now.
    if (anew && watcher_->files().contains(path_))
        watcher_->removePath(path_);
    if (!watcher_->files().contains(path_) && QFileInfo::exists(path_))
        watcher_->addPath(path_);
}

void ListWatcher::Touched()
{
    Arm(false);
    settle_->start();
}
