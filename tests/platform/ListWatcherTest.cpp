#include "ListWatcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The list's folder deleted, or renamed away, and made again with a list in
// it: the new list is seen, and so is the next change to it.
TEST(ListWatcher, FollowsAFolderMadeAgain)
{
    for (const bool renamed : {false, true}) {
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString folder = root.filePath(QStringLiteral("sync"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString list = folder + QStringLiteral("/time.dat");
        Write(list, "07:00:00=a\r\n");
        ListWatcher watcher(list, nullptr, 20);
        QSignalSpy changed(&watcher, &ListWatcher::Changed);

        if (renamed)
            ASSERT_TRUE(QDir().rename(folder, root.filePath(QStringLiteral("sync.old"))));
        else
            ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(changed.wait(5000)) << "the folder going unseen, renamed " << renamed;
        changed.clear();
        ASSERT_TRUE(QDir().mkpath(folder));
        Write(list, "08:00:00=b\r\n");
        ASSERT_TRUE(changed.wait(5000)) << "the folder made again unseen, renamed " << renamed;
        changed.clear();
        Write(list, "09:00:00=c\r\n");
        EXPECT_TRUE(changed.wait(5000)) << "a change to the new list unseen, renamed " << renamed;
    }
}

// A file written and not yet closed is not the list yet: the change comes
// once its writer has closed it.
TEST(ListWatcher, WaitsForTheWriterToClose)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString list = root.filePath(QStringLiteral("time.dat"));
    Write(list, "07:00:00=a\r\n");
    ListWatcher watcher(list, nullptr, 20);
    QSignalSpy changed(&watcher, &ListWatcher::Changed);
    QFile writer(list);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Truncate));
    writer.write("07:0");
    writer.flush();
    EXPECT_FALSE(changed.wait(300));
    EXPECT_TRUE(watcher.BeingWritten());
    writer.write("0:00=a\r\n");
    writer.close();
    EXPECT_TRUE(changed.wait(5000));
    EXPECT_FALSE(watcher.BeingWritten());
}

} // namespace
