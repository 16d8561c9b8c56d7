#include "AlarmLocation.h"

#include "DurableFile.h"
#include "ExecutableFolder.h"
#include "StateFolder.h"
#include "SystemReason.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kFileName = QStringLiteral("time.dat");

bool Exists(const QByteArray& path)
{
    struct stat info = {};
    return ::stat(path.constData(), &info) == 0;
}

bool IsFile(const QByteArray& path)
{
    struct stat info = {};
    return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool MayWrite(const QByteArray& path)
{
    return ::access(path.constData(), W_OK) == 0;
}

// Byte for byte, so the copy reads back as the original did. The copy is a
// new file of the user's alone, not read-only as the original may be.
// Read as a list is read: something other than a file there (a FIFO, a
// device) cannot hold up the start.
QString CopyList(const QString& from, const QString& to)
{
    QByteArray bytes;
    try {
        std::optional<FileBytes> read = ReadWholeFile(from);
        if (!read)
            return SystemReason(ENOENT);
        bytes = std::move(read->bytes);
    } catch (const FileFailure& failure) {
        return failure.Reason();
    }
    try {
        WriteFileDurably(to, bytes);
    } catch (const FileFailure& failure) {
        return failure.Reason();
    }
    return {};
}

} // namespace

AlarmFolder ChooseAlarmFolder(const AlarmFolderFacts& facts)
{
    if (!facts.folderFound)
        return facts.dataFolderKnown ? AlarmFolder::Data : AlarmFolder::None;
    // An installed copy that may write beside itself (a prefix in the home,
    // or root) must not leave its list among the programs.
    if (!facts.installed && (facts.folderWritable || (facts.fileExists && facts.fileWritable)))
        return AlarmFolder::Executable;
    // Without a data folder, the executable's folder at least names a real
    // file in every message, and a save that cannot happen says so.
    if (!facts.dataFolderKnown)
        return AlarmFolder::Executable;
    // A list the user already keeps in the data folder wins over one beside
    // the executable: the latter is only where it began.
    if (facts.dataFileExists)
        return AlarmFolder::Data;
    return facts.fileExists ? AlarmFolder::DataFromExecutable : AlarmFolder::Data;
}

AlarmListLocation FindAlarmList(const ExecutableFolder& executable, const QString& dataFolder,
                                const QByteArray& installMark)
{
    const QByteArray folder = executable.Native();
    const QByteArray file = folder + '/' + QFile::encodeName(kFileName);
    const QString dataFile = dataFolder + u'/' + kFileName;

    AlarmFolderFacts facts;
    facts.folderFound = executable.Found();
    facts.installed = facts.folderFound && !installMark.isEmpty() && !installMark.startsWith('/') &&
                      IsFile(folder + '/' + installMark);
    facts.folderWritable = facts.folderFound && MayWrite(folder);
    facts.fileExists = facts.folderFound && Exists(file);
    facts.fileWritable = facts.fileExists && MayWrite(file);
    facts.dataFolderKnown = QDir::isAbsolutePath(dataFolder);
    facts.dataFileExists = facts.dataFolderKnown && Exists(QFile::encodeName(dataFile));

    AlarmListLocation location;
    location.folder = ChooseAlarmFolder(facts);
    switch (location.folder) {
    case AlarmFolder::Executable:
        location.path = executable.Path() + u'/' + kFileName;
        location.shown = executable.Shown() + u'/' + kFileName;
        break;
    case AlarmFolder::None:
        break;
    case AlarmFolder::Data:
    case AlarmFolder::DataFromExecutable:
        location.path = dataFile;
        location.shown = dataFile;
        break;
    }
    return location;
}

AlarmListLocation LocateAlarmList(const ExecutableFolder& executable, const QString& dataFolder,
                                  const QByteArray& installMark)
{
    AlarmListLocation location = FindAlarmList(executable, dataFolder, installMark);
    switch (location.folder) {
    case AlarmFolder::Executable:
        return location;
    case AlarmFolder::None:
        location.note = QStringLiteral("找不到程序所在的文件夹（%1），也没有可用的数据文件夹。"
                                       "本次运行既不读取也不保存提醒列表。")
                            .arg(executable.Error());
        return location;
    case AlarmFolder::Data:
    case AlarmFolder::DataFromExecutable:
        break;
    }

    const QString dataFile = location.path;
    if (!executable.Found())
        location.note = QStringLiteral("找不到程序所在的文件夹（%1），提醒列表改存于 %2。")
                            .arg(executable.Error(), dataFile);
    if (!MakeFolders(dataFolder)) {
        location.note = QStringLiteral("无法创建文件夹 %1，提醒列表无法保存。").arg(dataFolder);
        return location;
    }
    if (location.folder == AlarmFolder::DataFromExecutable) {
        const QString shipped = executable.Shown() + u'/' + kFileName;
        const QString error = CopyList(executable.Path() + u'/' + kFileName, dataFile);
        if (!error.isEmpty())
            location.note = QStringLiteral("无法把提醒列表 %1 复制到 %2（%3）。"
                                           "提醒列表改存于 %2，从空列表开始。")
                                .arg(shipped, dataFile, error);
    }
    return location;
}
