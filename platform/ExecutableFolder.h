#pragma once

#include <QByteArray>
#include <QString>

// The folder the running executable sits in, reachable whatever bytes its
// name holds. A Chinese zip unpacked from Windows gives folders named in GBK,
// which Qt cannot turn into a path it can open again; such a folder is then
// reached through a descriptor kept open for as long as this object lives.
class ExecutableFolder
{
public:
    // link names the executable: a symbolic link to it, read as raw bytes.
    // Without it (no /proc), knownPath is used: the executable's path as Qt
    // found it, or empty.
    explicit ExecutableFolder(const QByteArray& link = QByteArrayLiteral("/proc/self/exe"),
                              const QString& knownPath = {});
    ~ExecutableFolder();
    ExecutableFolder(const ExecutableFolder&) = delete;
    ExecutableFolder& operator=(const ExecutableFolder&) = delete;

    bool Found() const { return !path_.isEmpty(); }
    // The folder as a path Qt can open files under, without a trailing "/".
    QString Path() const { return path_; }
    // The folder for messages; characters that are not valid text come out
    // as replacement characters.
    QString Shown() const { return shown_; }
    // The folder's name as the system holds it.
    QByteArray Native() const { return native_; }
    // Why the folder was not found.
    QString Error() const { return error_; }

private:
    QByteArray native_;
    QString path_;
    QString shown_;
    QString error_;
    int descriptor_ = -1;
};
