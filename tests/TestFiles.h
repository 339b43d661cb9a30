#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Writes a fixture file whole; false when it could not.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A folder of the test's own with one file in it, "BGM.mid" unless named;
// both go with it.
class FolderWithFile
{
public:
    explicit FolderWithFile(const QByteArray &bytes, const QString &name = QStringLiteral("BGM.mid"))
        : m_path(m_folder.filePath(name))
        , m_written(writeFile(m_path, bytes))
    {
    }

    QString path() const { return m_path; }
    QString folder() const { return m_folder.path(); }
    bool written() const { return m_written; }

private:
    QTemporaryDir m_folder;
    const QString m_path;
    const bool m_written;
};

// A folder of the test's own that is the working folder while this lives;
// the one before is the working folder again afterwards, however the test
// ends.
class WorkingFolder
{
public:
    WorkingFolder() : m_previous(QDir::currentPath()), m_entered(QDir::setCurrent(m_folder.path())) {}
    ~WorkingFolder() { QDir::setCurrent(m_previous); }
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

    bool entered() const { return m_entered; }

private:
    QTemporaryDir m_folder;
    const QString m_previous;
    const bool m_entered;
};
