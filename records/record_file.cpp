/*
 * Appends lines to a records file, reads them back from its end or in a stream from its start, and
 * replaces whole files in one step. Opens go through one helper that refuses a final symbolic
 * link, and what is then read or appended to must be a regular file. Appending holds a file lock
 * while it repairs a torn last line and writes, and both readers allow for such a torn tail. The
 * stream reader cuts the file into blocks of whole lines, parses them, on several threads if
 * asked, and hands the results over in file order on the caller's thread.
 */
#include "records/record_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace records {

namespace {

// Longer than any record the recorder writes (a command-line text is at most 128 KiB); a
// longer line is skipped unread rather than held in memory.
constexpr qsizetype kMaxRecordBytes = 16 * 1024 * 1024;
constexpr qint64 kChunkBytes = 64 * 1024;
// How many of the lines that are no record are named one by one.
constexpr std::size_t kNamedSkips = 5;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Owns one descriptor and closes it on every way out of a scope. A negative number stands for no
// descriptor, so the result of a failed open can be put in directly and tested with get().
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
    // Closes now, so that its failure can be told; errno holds why.
    bool close()
    {
        // The member is cleared before the close, so neither the destructor nor a second call
        // closes the same number again. By then the number could belong to another file. A call
        // with nothing left to close returns true.
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

QByteArray nameOf(const QString& path)
{
    return QFile::encodeName(path);
}

// Returns the descriptor, or -1 with errno set for the caller to report. The mode counts only when
// flags hold O_CREAT, and the umask still takes bits from it. O_CLOEXEC keeps the descriptor out
// of programs started later.
int openNoFollow(const QString& path, int flags, mode_t mode = 0)
{
    // No last symbolic link is followed and nothing waits on a FIFO or a device's open.
    const QByteArray name = nameOf(path);
    int fd = -1;
    do {
        fd = ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    // Reached only for a mode taken with lstat, as in replaceProblem: fstat on an opened file
    // describes what was opened, not a link to it.
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    return QStringLiteral("not a regular file");
}

// Why an open with O_NOFOLLOW failed, or why what it opened is refused.
QString openProblem(const QString& path, int error, const QString& doing)
{
    if (error == ELOOP)
        return QStringLiteral("%1 is a symbolic link; only a regular file is %2").arg(path, doing);
    return QStringLiteral("%1 cannot be %2: %3").arg(path, doing, systemError(error));
}

// Checks the opened descriptor rather than the path, so the file judged is the very one used
// afterwards, even if the name is given to another file meanwhile. On success st is filled in, and
// callers take the file's size from it.
QString regularProblem(int fd, const QString& path, const QString& doing, struct stat* st)
{
    if (::fstat(fd, st) != 0)
        return QStringLiteral("%1 cannot be %2: %3").arg(path, doing, systemError(errno));
    if (!S_ISREG(st->st_mode))
        return QStringLiteral("%1 is %2; only a regular file is %3")
            .arg(path, kindOf(st->st_mode), doing);
    return {};
}

// The records file opened for appending, or the reason it is refused.
int openForAppend(const QString& path, QString* problem)
{
    // O_RDWR rather than write only, because appendLine has to read the last byte. O_APPEND puts
    // each write at the current end, and O_CREAT makes a missing file, so a first record needs no
    // separate step.
    const int fd = openNoFollow(path, O_RDWR | O_APPEND | O_CREAT, 0644);
    if (fd < 0) {
        *problem = openProblem(path, errno, QStringLiteral("written"));
        return -1;
    }
    struct stat st
    {};
    *problem = regularProblem(fd, path, QStringLiteral("written"), &st);
    if (!problem->isEmpty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A single write may take only part of the data, so it goes on from where the last one stopped: if
// 60 of 100 bytes were taken, the next call offers the 40 from offset 60. On false, errno holds
// the reason and part of the data may already be in the file.
bool writeAll(int fd, const char* data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, and callers build their message from it,
            // so a reason is put there.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

// Waits until the lock is free, starting again when a signal interrupts the wait. The lock is
// advisory: it holds back only programs that also call flock on the file. Closing the descriptor
// releases it.
int lockExclusive(int fd)
{
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    return result;
}

// The lines of a file from its end towards its start, read in chunks, so that only the lines
// asked for are ever read.
class BackwardLines
{
public:
    // The end is the offset just past the last byte of the first line to return, its newline not
    // counted. For a file "a\nb\n" of 4 bytes the caller passes 3, and the lines come as "b"
    // (start 2), then "a" (start 0).
    BackwardLines(int fd, qint64 end) : m_fd(fd), m_end(end) {}

    struct Line
    {
        qint64 start = 0;
        QByteArray bytes;     // without its newline
        bool tooLong = false; // then bytes is empty: the line was scanned, not kept
        bool readError = false;
    };

    // The line that ends at the current end; false once the start of the file is passed.
    bool previous(Line* line)
    {
        if (m_done)
            return false;
        *line = Line{};
        QList<QByteArray> pieces; // newest first
        qsizetype held = 0;
        // Moves back one chunk at a time while the newline before the line is not found; m_end
        // stays put until the line's start is known.
        qint64 scan = m_end;
        for (;;) {
            // The first line of the file has no newline before it, so reaching offset 0 ends it.
            // It is still returned, even when empty, and only the next call gives false.
            if (scan == 0) {
                line->start = 0;
                m_done = true;
                break;
            }
            if (!loadChunkEndingAt(scan)) {
                line->readError = true;
                m_done = true;
                return true;
            }
            const char* begin = m_chunk.constData();
            const qsizetype within = qsizetype(scan - m_chunkStart);
            const void* found = ::memrchr(begin, '\n', size_t(within));
            // The line starts one past the newline found, or the part reaches back to the chunk's
            // start when there is none. With "a\nb" loaded and the scan at 3, the newline is at 1,
            // so from is 2 and the piece is "b".
            const qsizetype from =
                found ? qsizetype(static_cast<const char*>(found) - begin) + 1 : 0;
            if (!line->tooLong) {
                held += within - from;
                if (held > kMaxRecordBytes) {
                    // The pieces are dropped but the scan goes on to the newline before the line,
                    // because the next call needs that place to start from.
                    line->tooLong = true;
                    pieces.clear();
                } else {
                    pieces << m_chunk.mid(from, within - from);
                }
            }
            if (found) {
                line->start = m_chunkStart + from;
                m_end = line->start - 1; // the newline before it ends the next one
                break;
            }
            scan = m_chunkStart;
        }
        if (!line->tooLong) {
            // Pieces were gathered from the line's end to its start, so they are turned round
            // before being joined.
            std::reverse(pieces.begin(), pieces.end());
            line->bytes = pieces.size() == 1 ? pieces.front() : pieces.join();
        }
        return true;
    }

private:
    bool loadChunkEndingAt(qint64 end)
    {
        // A chunk often holds several lines, so it is kept between calls and read again only when
        // the end falls outside it. The start is excluded: an end equal to m_chunkStart needs the
        // bytes before it, which are in the chunk before.
        if (end > m_chunkStart && end <= m_chunkStart + m_chunk.size())
            return true;
        const qint64 start = std::max<qint64>(0, end - kChunkBytes);
        m_chunk.resize(qsizetype(end - start));
        qsizetype got = 0;
        // pread may give fewer bytes than asked, so it repeats until the chunk is full. Getting
        // nothing before that, as when the file has been cut shorter meanwhile, counts as a
        // failure.
        while (got < m_chunk.size()) {
            const ssize_t n = ::pread(m_fd, m_chunk.data() + got, size_t(m_chunk.size() - got),
                                      off_t(start + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            got += n;
        }
        m_chunkStart = start;
        return true;
    }

    int m_fd;
    qint64 m_end;
    bool m_done = false;
    QByteArray m_chunk;
    qint64 m_chunkStart = 0;
};

// Newlines in the first `end` bytes of the file, counted once, in chunks.
qint64 newlinesBefore(int fd, qint64 end)
{
    QByteArray chunk(qsizetype(kChunkBytes), Qt::Uninitialized);
    qint64 count = 0;
    for (qint64 at = 0; at < end;) {
        const ssize_t n =
            ::pread(fd, chunk.data(), size_t(std::min<qint64>(kChunkBytes, end - at)), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        count += std::count(chunk.constBegin(), chunk.constBegin() + n, '\n');
        at += n;
    }
    return count;
}

} // namespace

QString recordsPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("records.jsonl"));
}

// Makes the folder with any missing parents, then proves that recording can work by opening the
// records file just as appendLine will. That leaves an empty file behind if there was none; an
// existing one is not changed. Empty on success, else the reason.
QString prepareFolder(const QString& folder)
{
    if (folder.isEmpty())
        return QStringLiteral("no folder was named");
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return QStringLiteral("%1 is not a folder").arg(folder);
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder %1 cannot be made").arg(folder);
    QString problem;
    const Fd fd(openForAppend(recordsPath(folder), &problem));
    return problem;
}

// Writes the line as given and adds no newline after it, so the caller's line has to end in one;
// otherwise the next append finds the file torn. Returns once the data is synced, with an empty
// text on success and the reason otherwise.
QString appendLine(const QString& path, const QByteArray& line)
{
    QString problem;
    Fd fd(openForAppend(path, &problem));
    if (fd.get() < 0)
        return problem;
    // Held until the close: the torn-line check and the append are one step for every
    // program recording here.
    if (lockExclusive(fd.get()) != 0)
        return QStringLiteral("%1 cannot be locked: %2").arg(path, systemError(errno));
    struct stat st
    {};
    if (::fstat(fd.get(), &st) != 0)
        return QStringLiteral("%1 cannot be written: %2").arg(path, systemError(errno));
    QByteArray whole = line;
    char last = '\n';
    // A last line without its newline would run into the new record and spoil both. After a file
    // ending in "abc", the line "x\n" is written as "\nx\n", so "abc" stays a line of its own and
    // the new record starts cleanly.
    if (st.st_size > 0 && ::pread(fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n')
        whole.prepend('\n');
    const auto takeBack = [&](const QString& what) {
        // Taken first, since the ftruncate below may change errno before the message is built.
        // Cutting back to st_size relies on the lock: no other program recording here can have
        // appended since the size was read.
        const int error = errno;
        // What part of the line got there goes again, so the file is as it was.
        while (::ftruncate(fd.get(), st.st_size) != 0 && errno == EINTR) {
        }
        return QStringLiteral("%1: the record could not be %2: %3; the file is kept as it was")
            .arg(path, what, systemError(error));
    };
    if (!writeAll(fd.get(), whole.constData(), whole.size()))
        return takeBack(QStringLiteral("written"));
    if (::fsync(fd.get()) != 0)
        return takeBack(QStringLiteral("saved to disk"));
    // The close is the last point at which the system can report a failed save. The descriptor and
    // its lock are gone by then, so nothing is taken back here.
    if (!fd.close())
        return QStringLiteral("%1: the record could not be saved: %2")
            .arg(path, systemError(errno));
    return {};
}

// Uses lstat, so a symbolic link is judged itself and not what it points to. A path that does not
// exist is fine, since the file is then made new. The folder is what must be writable, because a
// rename changes the folder and not the old file.
QString replaceProblem(const QString& path)
{
    struct stat st
    {};
    if (::lstat(nameOf(path).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return QStringLiteral("%1 is a folder").arg(path);
        if (!S_ISREG(st.st_mode))
            return QStringLiteral("%1 is %2; only a regular file is replaced")
                .arg(path, kindOf(st.st_mode));
    }
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        return QStringLiteral("the folder %1 does not exist").arg(folder.filePath());
    if (!folder.isWritable())
        return QStringLiteral("the folder %1 cannot be written").arg(folder.filePath());
    return {};
}

QString replaceFile(const QString& path, const QByteArray& data)
{
    if (const QString problem = replaceProblem(path); !problem.isEmpty())
        return problem;
    const QFileInfo info(path);
    struct stat old
    {};
    const bool replacing = ::lstat(nameOf(path).constData(), &old) == 0;

    QString temporary;
    int fd = -1;
    // The temporary file gets a dot, the file's name and 8 hex digits, such as
    // ".report.xml.0000002a", in the same folder, because a rename cannot cross file systems.
    // O_EXCL refuses a name already taken, which is the one failure worth another try; any other
    // error ends the loop.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = info.absoluteDir().filePath(
            QStringLiteral(".%1.%2")
                .arg(info.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        fd = openNoFollow(temporary, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return QStringLiteral("%1 was not replaced: no file can be made beside it: %2")
            .arg(path, systemError(errno));
    Fd out(fd);
    const QByteArray temporaryName = nameOf(temporary);
    // Shared way out for each failure after the temporary file exists: it keeps errno before other
    // calls change it, then closes and removes that file. The target has not been touched at any
    // of these points. After a failed out.close() the close here does nothing.
    const auto fail = [&](const QString& what) {
        const int error = errno;
        out.close();
        ::unlink(temporaryName.constData());
        return QStringLiteral("%1 was not replaced (%2: %3); the old file is kept as it was")
            .arg(path, what, systemError(error));
    };
    // A report written over keeps the permissions it had.
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0)
        return fail(QStringLiteral("its permissions cannot be kept"));
    if (!writeAll(fd, data.constData(), data.size()))
        return fail(QStringLiteral("the write failed"));
    // Synced before the rename, so that after a crash the final name cannot stand for a file whose
    // contents never reached the disk.
    if (::fsync(fd) != 0)
        return fail(QStringLiteral("it could not be saved to disk"));
    if (!out.close())
        return fail(QStringLiteral("it could not be closed"));
    if (::rename(temporaryName.constData(), nameOf(path).constData()) != 0)
        return fail(QStringLiteral("the rename failed"));
    // The rename itself lasts once the folder is synced; a folder that cannot be synced
    // still holds the new file.
    const Fd folder(openNoFollow(info.absolutePath(), O_RDONLY | O_DIRECTORY));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return {};
}

// The whole line has to parse as one JSON object. An empty line, an array, or text left over after
// the object gives false.
bool isJsonObject(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    return error.error == QJsonParseError::NoError && doc.isObject();
}

// Reads back from the end until count records are found, or the whole file when count is 0 or
// less; the lines come back oldest first. Blank lines are passed over in silence, other lines that
// isRecord refuses are counted as skipped, and an incomplete last line gets a warning of its own
// without being counted.
ReadRecords readLastRecords(const QString& path, int count,
                            const std::function<bool(const QByteArray&)>& isRecord)
{
    ReadRecords result;
    const Fd fd(openNoFollow(path, O_RDONLY));
    if (fd.get() < 0) {
        // A missing file is no problem to report: exists keeps its initial value and no reason is
        // set.
        if (errno != ENOENT) {
            result.exists = true;
            result.problem = openProblem(path, errno, QStringLiteral("read"));
        }
        return result;
    }
    result.exists = true;
    struct stat st
    {};
    result.problem = regularProblem(fd.get(), path, QStringLiteral("read"), &st);
    if (!result.problem.isEmpty())
        return result;

    // A write cut short leaves a last line without its newline; one cut just before the
    // newline still holds the whole record.
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd.get(), &last, 1, st.st_size - 1) != 1) {
        result.problem = QStringLiteral("%1 cannot be read: %2").arg(path, systemError(errno));
        return result;
    }
    const bool torn = last != '\n';
    // A whole last line ends one byte before the file's end, at its newline; a torn one ends at
    // the very end. Without the step back, a file that ends properly would seem to have an empty
    // last line.
    BackwardLines lines(fd.get(), torn ? st.st_size : std::max<qint64>(0, st.st_size - 1));
    if (st.st_size == 0)
        return result;

    QList<QByteArray> newestFirst;
    // The skipped lines nearest the start among those read, by their place from the end.
    std::deque<qint64> skippedFromEnd;
    qint64 read = 0;
    qint64 stoppedAt = 0;
    BackwardLines::Line line;
    while ((count <= 0 || newestFirst.size() < count) && lines.previous(&line)) {
        if (line.readError) {
            result.problem = QStringLiteral("%1 cannot be read: %2").arg(path, systemError(errno));
            return result;
        }
        const qint64 index = read++;
        stoppedAt = line.start;
        const bool record = !line.tooLong && isRecord(line.bytes);
        if (index == 0 && torn) {
            if (record)
                newestFirst << line.bytes;
            else
                result.warnings << QStringLiteral("%1: the last line is incomplete (%2 bytes, a "
                                                  "write cut short) and was skipped")
                                       .arg(path)
                                       .arg(st.st_size - line.start);
            continue;
        }
        if (record) {
            newestFirst << line.bytes;
        } else if (line.tooLong || !line.bytes.trimmed().isEmpty()) {
            ++result.skipped;
            // Lines are met from the end, so the newest index goes in front and the one dropped at
            // the back is nearest the file's end. The five kept are therefore the earliest of
            // those skipped, and the warnings name them in rising order.
            skippedFromEnd.push_front(index);
            if (skippedFromEnd.size() > kNamedSkips)
                skippedFromEnd.pop_back();
        }
    }
    std::reverse(newestFirst.begin(), newestFirst.end());
    result.lines = newestFirst;

    if (result.skipped > 0) {
        // Line numbers count from the start: the lines before the first one read are counted
        // once, only when a skipped line is to be named.
        const qint64 before = stoppedAt > 0 ? newlinesBefore(fd.get(), stoppedAt) : 0;
        for (qint64 index : skippedFromEnd)
            result.warnings << QStringLiteral("%1: line %2 is not a record and was skipped")
                                   .arg(path)
                                   .arg(before + read - index);
        if (result.skipped > qint64(skippedFromEnd.size()))
            result.warnings << QStringLiteral("%1: %2 more lines that are not records were "
                                              "skipped (%3 in all)")
                                   .arg(path)
                                   .arg(result.skipped - qint64(skippedFromEnd.size()))
                                   .arg(result.skipped);
    }
    return result;
}

// Counts a last line without its newline too: "a\nb\n" and "a\nb" both give 2, and an empty file
// gives 0. A file that is missing, cannot be opened or is not a regular file gives -1.
qint64 countLines(const QString& path)
{
    const Fd fd(openNoFollow(path, O_RDONLY));
    struct stat st
    {};
    if (fd.get() < 0 || !regularProblem(fd.get(), path, QStringLiteral("read"), &st).isEmpty())
        return -1;
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd.get(), &last, 1, st.st_size - 1) != 1)
        return -1;
    return newlinesBefore(fd.get(), st.st_size) + (last != '\n' ? 1 : 0);
}

namespace {

// One block of whole lines, parsed on a thread of its own; the last block's last line may be
// torn, and a line too long to keep stands alone as a block with nothing in it.
struct ParsedBlock
{
    enum class Kind
    {
        Record,
        Blank,
        NotRecord
    };
    // One entry per line in file order, blank ones included, because the line numbers in warnings
    // are counted from them. The records list has an entry only for each Record kind, so the two
    // are walked with separate indexes. A torn line that is no record is in neither.
    std::vector<Kind> kinds;
    std::vector<std::any> records;
    bool tooLong = false;
    qsizetype tornBytes = -1; // the torn last line's size, when the block ends in one
};

ParsedBlock parseBlock(const QByteArray& block, bool tornTail,
                       const std::function<std::any(const QByteArray& line)>& parse)
{
    ParsedBlock parsed;
    const char* at = block.constData();
    const char* const end = at + block.size();
    while (at < end) {
        const char* newline = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        const char* lineEnd = newline ? newline : end;
        // The line borrows the block's memory without copying, so it is valid only while the block
        // lives. A parse that keeps the bytes in its result has to make a copy of them.
        const QByteArray line = QByteArray::fromRawData(at, lineEnd - at);
        std::any record = parse(line);
        if (record.has_value()) {
            parsed.kinds.push_back(ParsedBlock::Kind::Record);
            // A torn last line that still parses is kept as a record like any other, since only
            // its newline is missing.
            parsed.records.push_back(std::move(record));
        } else if (!newline && tornTail) {
            parsed.tornBytes = line.size();
        } else {
            parsed.kinds.push_back(line.trimmed().isEmpty() ? ParsedBlock::Kind::Blank
                                                            : ParsedBlock::Kind::NotRecord);
        }
        at = lineEnd + 1;
    }
    return parsed;
}

// A few threads that live for one reading, so the memory each keeps for itself is reused
// block after block rather than a new thread's each time.
class ParsingPool
{
public:
    explicit ParsingPool(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~ParsingPool()
    {
        {
            const std::lock_guard lock(m_mutex);
            // Set under the lock so that a worker between its check and its wait cannot miss it.
            // The workers finish the queued jobs before they end, so the joins wait for that work
            // too.
            m_closing = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    ParsingPool(const ParsingPool&) = delete;
    ParsingPool& operator=(const ParsingPool&) = delete;

    std::future<ParsedBlock> run(std::function<ParsedBlock()> job)
    {
        std::packaged_task<ParsedBlock()> task(std::move(job));
        // The future is taken before the task is moved into the queue, after which a worker may
        // already be running it.
        std::future<ParsedBlock> done = task.get_future();
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(task));
        }
        m_wake.notify_one();
        return done;
    }

private:
    void work()
    {
        for (;;) {
            std::packaged_task<ParsedBlock()> task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
                // Woken with no job left means the pool is closing. A closing pool that still has
                // jobs goes on taking them.
                if (m_jobs.empty())
                    return;
                task = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // Run after the lock is released, so that blocks are parsed side by side. An exception
            // from the job is stored in its future and comes out at get().
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<ParsedBlock()>> m_jobs;
    bool m_closing = false;
    std::vector<std::thread> m_threads;
};

} // namespace

int parsingThreads()
{
    // hardware_concurrency may return 0 when the number is not known, which becomes 1 here; 16
    // becomes 8.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// Calls parse once for each line kept, blank ones included, and take once for each value it
// returns. With more than one thread, parse runs on several threads at the same time and must
// allow that, while take runs on the calling thread, in file order.
StreamedRecords streamParsedRecords(const QString& path, int threads,
                                    const std::function<std::any(const QByteArray& line)>& parse,
                                    const std::function<void(std::any&& parsed)>& take,
                                    qsizetype blockBytes)
{
    StreamedRecords result;
    const Fd fd(openNoFollow(path, O_RDONLY));
    if (fd.get() < 0) {
        if (errno != ENOENT) {
            result.exists = true;
            result.problem = openProblem(path, errno, QStringLiteral("read"));
        }
        return result;
    }
    result.exists = true;
    struct stat st
    {};
    result.problem = regularProblem(fd.get(), path, QStringLiteral("read"), &st);
    if (!result.problem.isEmpty())
        return result;
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif

    qint64 lineNumber = 0;
    qint64 namedSkips = 0;
    QString torn;
    const auto skip = [&] {
        ++result.skipped;
        if (namedSkips < qint64(kNamedSkips)) {
            ++namedSkips;
            result.warnings << QStringLiteral("%1: line %2 is not a record and was skipped")
                                   .arg(path)
                                   .arg(lineNumber);
        }
    };
    // Runs only on the calling thread and on the blocks in file order, so the line number and the
    // result need no lock. It is the one place that counts lines, which is why a line too long to
    // keep still has to pass through it.
    const auto apply = [&](ParsedBlock&& block) {
        if (block.tooLong) {
            ++lineNumber;
            skip();
            return;
        }
        std::size_t record = 0;
        for (ParsedBlock::Kind kind : block.kinds) {
            ++lineNumber;
            if (kind == ParsedBlock::Kind::Record) {
                ++result.records;
                take(std::move(block.records[record++]));
            } else if (kind == ParsedBlock::Kind::NotRecord) {
                skip();
            }
        }
        if (block.tornBytes >= 0) {
            ++lineNumber;
            torn = QStringLiteral("%1: the last line is incomplete (%2 bytes, a write cut "
                                  "short) and was skipped")
                       .arg(path)
                       .arg(block.tornBytes);
        }
    };

    // At least 1, because a read of 0 bytes returns 0 and would look like the end of the file.
    const qsizetype kBlock = std::max<qsizetype>(1, blockBytes);
    // Limits how many blocks are held at once, so a fast read cannot fill memory ahead of the
    // parsing. With 4 threads the depth is 6: the sixth block started makes the caller wait for
    // the oldest one and apply it, which leaves 5.
    const std::size_t depth = std::size_t(std::max(1, threads)) + 2;
    // Declared before the futures, so it outlives none of the jobs they wait on.
    std::unique_ptr<ParsingPool> pool;
    if (threads > 1)
        pool = std::make_unique<ParsingPool>(threads);
    std::deque<std::future<ParsedBlock>> going;
    const auto start = [&](QByteArray block, bool tornTail, bool tooLong) {
        if (tooLong) {
            std::promise<ParsedBlock> alone;
            ParsedBlock parsed;
            parsed.tooLong = true;
            alone.set_value(std::move(parsed));
            going.push_back(alone.get_future());
        } else if (threads <= 1) {
            // Without a pool the block is parsed at once and put in a future that is already
            // complete, so that both ways share the same queue and order.
            std::promise<ParsedBlock> here;
            here.set_value(parseBlock(block, tornTail, parse));
            going.push_back(here.get_future());
        } else {
            going.push_back(pool->run([block = std::move(block), tornTail, &parse] {
                return parseBlock(block, tornTail, parse);
            }));
        }
        while (going.size() >= depth) {
            // Takes the oldest block even if a later one is finished already; this keeps records
            // and line numbers in file order.
            apply(going.front().get());
            going.pop_front();
        }
    };

    QByteArray pending;
    bool droppingLongLine = false;
    QByteArray chunk(kBlock, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk.data(), size_t(kBlock));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Blocks still under way are waited for and dropped. Their records are not handed to
            // take, but those applied earlier have been, so a caller may hold part of the file
            // when problem is set.
            while (!going.empty()) {
                going.front().wait();
                going.pop_front();
            }
            result.problem = QStringLiteral("%1 cannot be read: %2").arg(path, systemError(errno));
            return result;
        }
        if (n == 0)
            break;
        result.bytes += n;
        const char* data = chunk.constData();
        qsizetype size = n;
        if (droppingLongLine) {
            const char* newline = static_cast<const char*>(std::memchr(data, '\n', size_t(size)));
            if (!newline)
                continue;
            droppingLongLine = false;
            // The long line goes into the queue as an empty block of its own, so that it is
            // counted and named at its proper place between its neighbours.
            start({}, false, true);
            size -= newline + 1 - data;
            data = newline + 1;
        }
        // The block ends at the last newline; the rest waits for the next read.
        const char* last = static_cast<const char*>(::memrchr(data, '\n', size_t(size)));
        // No line ends in this chunk, so all of it joins what is pending. Past the limit the bytes
        // are let go, and later chunks are only searched for the newline that ends the line.
        if (!last) {
            pending.append(data, size);
            if (pending.size() > kMaxRecordBytes) {
                pending.clear();
                droppingLongLine = true;
            }
            continue;
        }
        QByteArray block;
        block.reserve(pending.size() + (last - data) + 1);
        block.append(pending);
        block.append(data, last - data + 1);
        // Copied out, because the next read writes over the chunk. If a chunk holds "a\nb\nc", the
        // block is "a\nb\n" and "c" waits; a next chunk "d\n" then makes the block "cd\n".
        pending = QByteArray(last + 1, data + size - (last + 1));
        start(std::move(block), false, false);
    }
    if (droppingLongLine) {
        // Torn, and too long to keep.
        start({}, false, true);
    } else if (!pending.isEmpty()) {
        // What is left has no newline, so it is parsed as a possibly torn line: kept if it is a
        // whole record, else reported by its size.
        start(std::move(pending), true, false);
    }
    while (!going.empty()) {
        apply(going.front().get());
        going.pop_front();
    }
    // Known only at the end, but put first among the warnings, where readLastRecords has it too.
    // It is not part of the skipped count.
    if (!torn.isEmpty())
        result.warnings.prepend(torn);
    if (result.skipped > namedSkips)
        result.warnings << QStringLiteral("%1: %2 more lines that are not records were "
                                          "skipped (%3 in all)")
                               .arg(path)
                               .arg(result.skipped - namedSkips)
                               .arg(result.skipped);
    return result;
}

} // namespace records
