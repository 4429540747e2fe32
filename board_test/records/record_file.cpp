/*
 * Keeps a file of JSON lines: checks that it can be opened, appends lines to it and reads the
 * newest ones back. The writing side opens the file through openForAppend and holds the descriptor
 * in an Fd, so each return path closes it. Appending and reading both allow for a last line
 * without its newline: appendLine starts a fresh line after it, and readLastRecords keeps it only
 * if it still parses as an object. Failures come back as text for the caller to show, and no state
 * is kept between calls.
 */
#include "board_test/records/record_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace records {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Owns one descriptor and closes it at the end of the scope. Copying is deleted because two owners
// would close the same number twice. In the returns below, the message with errno is built before
// the destructor runs, so close() cannot change the reported error.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Opens for reading as well as writing, because endsInTornLine reads the last byte through the
// same descriptor.
int openForAppend(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// An empty file has no torn line, and a failed fstat or pread also counts as none, so the append
// then goes ahead without an extra newline.
bool endsInTornLine(int fd)
{
    struct stat st
    {};
    if (::fstat(fd, &st) != 0 || st.st_size == 0)
        return false;
    char last = '\n';
    return ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
}

// The parser accepts arrays too, so isObject is checked as well.
bool isRecord(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    return error.error == QJsonParseError::NoError && doc.isObject();
}

} // namespace

QString recordsPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("records.jsonl"));
}

QString prepareFolder(const QString& folder)
{
    if (folder.isEmpty())
        return QStringLiteral("no folder was named");
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return QStringLiteral("%1 is not a folder").arg(folder);
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder %1 cannot be made").arg(folder);
    const QString path = recordsPath(folder);
    // Opening the file is the test itself, and it leaves an empty records file behind if there was
    // none.
    const Fd fd(openForAppend(path));
    if (fd.get() < 0)
        return QStringLiteral("%1 cannot be written: %2").arg(path, systemError(errno));
    return {};
}

QString appendLine(const QString& path, const QByteArray& line)
{
    const Fd fd(openForAppend(path));
    if (fd.get() < 0)
        return QStringLiteral("%1 cannot be written: %2").arg(path, systemError(errno));
    QByteArray whole = line;
    if (endsInTornLine(fd.get()))
        whole.prepend('\n');
    qsizetype done = 0;
    // A short write goes on from the first byte not yet written, and an interrupted one is
    // repeated. A write that takes nothing sets no errno, so it is reported as a full disk.
    while (done < whole.size()) {
        const ssize_t n = ::write(fd.get(), whole.constData() + done, size_t(whole.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return QStringLiteral("%1: the record could not be written: %2")
                .arg(path, systemError(n < 0 ? errno : ENOSPC));
        done += n;
    }
    if (::fsync(fd.get()) != 0)
        return QStringLiteral("%1: the record could not be saved to disk: %2")
            .arg(path, systemError(errno));
    return {};
}

ReadRecords readLastRecords(const QString& path, int count)
{
    ReadRecords result;
    QFile file(path);
    if (!file.exists())
        return result;
    result.exists = true;
    if (!file.open(QIODevice::ReadOnly)) {
        result.warnings << QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return result;
    }
    const QByteArray data = file.readAll();
    qsizetype end = data.size();
    // A write cut short leaves a last line without its newline; one cut just before the
    // newline still holds the whole record.
    QList<QByteArray> newestFirst;
    if (end > 0 && data.back() != '\n') {
        const qsizetype lastNewline = data.lastIndexOf('\n');
        const QByteArray tail = data.mid(lastNewline + 1);
        end = lastNewline + 1;
        if (isRecord(tail)) {
            newestFirst << tail;
        } else {
            result.warnings << QStringLiteral("%1: the last line is incomplete (%2 bytes, a "
                                              "write cut short) and was skipped")
                                   .arg(path)
                                   .arg(tail.size());
        }
    }
    // From the end back, so a long history costs only the lines asked for.
    while (end > 0 && (count <= 0 || newestFirst.size() < count)) {
        // (lastIndexOf counts a negative start from the end, so the first line needs care)
        const qsizetype start = end >= 2 ? data.lastIndexOf('\n', end - 2) + 1 : 0;
        const QByteArray line = data.mid(start, end - 1 - start);
        if (isRecord(line)) {
            newestFirst << line;
        } else if (!line.trimmed().isEmpty()) {
            // Line numbers count from 1: the newlines before start, plus one. Blank lines are
            // passed over without a warning.
            const auto number = std::count(data.constBegin(), data.constBegin() + start, '\n') + 1;
            result.warnings << QStringLiteral("%1: line %2 is not a record and was skipped")
                                   .arg(path)
                                   .arg(number);
        }
        end = start;
    }
    std::reverse(newestFirst.begin(), newestFirst.end());
    result.lines = newestFirst;
    return result;
}

} // namespace records
