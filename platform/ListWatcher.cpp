#include "ListWatcher.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <unistd.h>

ListWatcher::ListWatcher(const QString& path, QObject* parent, int settleMs)
    : QObject(parent), path_(QFileInfo(path).absoluteFilePath()),
      watcher_(new QFileSystemWatcher(this)), settle_(new QTimer(this))
{
    settle_->setSingleShot(true);
    settle_->setInterval(settleMs);
    connect(settle_, &QTimer::timeout, this, [this] {
        ReadWrites();
        // Read only once whole: a sync tool writing slowly is waited for.
        if (writing_) {
            settle_->start();
            return;
        }
        // A close seen meanwhile may have started it again.
        settle_->stop();
        Arm(true);
        emit Changed();
    });
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &ListWatcher::Touched);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &ListWatcher::Touched);
    writesFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (writesFd_ >= 0) {
        writes_ = new QSocketNotifier(writesFd_, QSocketNotifier::Read, this);
        connect(writes_, &QSocketNotifier::activated, this, &ListWatcher::ReadWrites);
    }
    Arm(false);
}

ListWatcher::~ListWatcher()
{
    if (writesFd_ >= 0)
        ::close(writesFd_);
}

void ListWatcher::Arm(bool anew)
{
    const QFileInfo file(path_);
    const QString folder = file.absolutePath();
    // A folder deleted or renamed away may be made again: while it is not
    // there, its nearest parent that is there is watched for that (only then:
    // a parent such as ~/.local/share changes all day). A watch stays with
    // the folder it was put on, so once a burst is over it is put on what
    // has the name now.
    QString watched = folder;
    while (!QFileInfo(watched).isDir() && watched != QFileInfo(watched).absolutePath())
        watched = QFileInfo(watched).absolutePath();
    for (const QString& dir : watcher_->directories()) {
        if (dir != watched || (anew && dir == folder))
            watcher_->removePath(dir);
    }
    if (!watcher_->directories().contains(watched) && QFileInfo(watched).isDir())
        watcher_->addPath(watched);
    WatchFolderItself(watched == folder ? folder : QString());
    // The same for the file, which a rename over the list or a file created
    // in its place is not.
    if (anew && watcher_->files().contains(path_))
        watcher_->removePath(path_);
    if (!watcher_->files().contains(path_) && file.exists())
        watcher_->addPath(path_);
    WatchWrites();
}

bool ListWatcher::BeingWritten()
{
    // What the kernel said since the event loop last looked counts too.
    ReadWrites();
    return writing_;
}

void ListWatcher::WatchWrites()
{
    if (writesFd_ < 0)
        return;
    const QByteArray name = QFile::encodeName(path_);
    const int watch = ::inotify_add_watch(writesFd_, name.constData(), IN_MODIFY | IN_CLOSE_WRITE);
    if (watch == writesWatch_)
        return;
    // Another file has the name now: what was written to the last one is no
    // longer the list's.
    if (writesWatch_ >= 0)
        ::inotify_rm_watch(writesFd_, writesWatch_);
    writesWatch_ = watch;
    writing_ = false;
}

void ListWatcher::WatchFolderItself(const QString& folder)
{
    if (writesFd_ < 0)
        return;
    // Qt's watch on a folder says nothing when the folder itself is renamed
    // away; the kernel does.
    const int watch = folder.isEmpty()
                          ? -1
                          : ::inotify_add_watch(writesFd_, QFile::encodeName(folder).constData(),
                                                IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR);
    if (watch != folderWatch_ && folderWatch_ >= 0)
        ::inotify_rm_watch(writesFd_, folderWatch_);
    folderWatch_ = watch;
}

void ListWatcher::ReadWrites()
{
    if (writesFd_ < 0)
        return;
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t got = ::read(writesFd_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->wd == folderWatch_ && (event->mask & (IN_MOVE_SELF | IN_DELETE_SELF))) {
                // Gone from its place: the next look finds what has its name.
                settle_->start();
            }
            if (event->wd == folderWatch_ && (event->mask & IN_IGNORED))
                folderWatch_ = -1;
            if (event->wd == writesWatch_) {
                if (event->mask & IN_MODIFY)
                    writing_ = true;
                // The writer is done: the file is read once it has settled,
                // whether or not Qt's watcher said anything of it.
                if ((event->mask & IN_CLOSE_WRITE) && writing_)
                    settle_->start();
                if (event->mask & (IN_CLOSE_WRITE | IN_IGNORED))
                    writing_ = false;
                if (event->mask & IN_IGNORED)
                    writesWatch_ = -1;
            }
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
}

void ListWatcher::Touched()
{
    Arm(false);
    settle_->start();
}
