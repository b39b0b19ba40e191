/*
 * Writes whole files through a hidden temporary beside the target. writeTemporary creates it
 * exclusively under a random 16-hex-digit name, sets the mode, runs the optional prepare hook,
 * writes and optionally syncs. Callers then rename it over the target, or move it into a name that
 * must not exist yet. RemoveLeftTemporaries deletes names that match isLeftTemporary's pattern, so
 * that pattern and the name format in temporaryPathBeside must stay in step.
 */
#include "platform/core/atomic_file.h"

#include "platform/core/unique_fd.h"
#include "platform/core/write_all.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fresh hidden name beside path that no request is likely to ask for.
QByteArray temporaryPathBeside(const QString &path)
{
    const QFileInfo info(path);
    const QString name = QStringLiteral(".%1.%2.tmp")
                             .arg(info.fileName())
                             .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    return QFile::encodeName(info.dir().filePath(name));
}

// A failure that leaves errno at 0 would read as success, so it is reported as EIO.
int lastError() { return errno ? errno : EIO; }

// Writes bytes into a new temporary file beside path; its name in *temp. 0, or the error number of
// the failure (and nothing left).
int writeTemporary(const QString &path, QByteArrayView bytes, const ReplaceOptions &options, QByteArray *temp,
                   bool *begun)
{
    // O_EXCL gives EEXIST when the name is taken; up to four fresh random names are tried before
    // EEXIST is returned.
    for (int attempt = 0; attempt < 4; ++attempt) {
        *temp = temporaryPathBeside(path);
        UniqueFd fd(::open(temp->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options.mode));
        if (!fd) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        int error = 0;
        // fchmod sets the mode exactly, because open's mode is reduced by the user's mask.
        if ((options.exactMode && ::fchmod(fd.get(), options.mode) != 0)
            || (options.prepare && !options.prepare(fd.get())))
            error = lastError();
        // Set only once the file exists and any prepare step has succeeded, before the bytes go
        // in.
        if (!error && begun)
            *begun = true;
        if (!error && !WriteAll(fd.get(), bytes.data(), size_t(bytes.size())))
            error = lastError();
        if (!error && options.sync && ::fsync(fd.get()) != 0)
            error = errno;
        // A close error counts only when nothing failed earlier, so the first failure is the one
        // returned.
        if (!fd.close() && !error)
            error = errno;
        // On any failure the temporary is unlinked, so nothing is left behind.
        if (!error)
            return 0;
        ::unlink(temp->constData());
        return error;
    }
    return EEXIST;
}

bool isLeftTemporary(const QString &name)
{
    // Matches temporaryPathBeside's names: a leading dot, the file name, 16 lowercase hex digits,
    // then .tmp.
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[0-9a-f]{16}\\.tmp$"));
    return pattern.match(name).hasMatch();
}

} // namespace

int ReplaceFileAtomically(const QString &path, QByteArrayView bytes, const ReplaceOptions &options, bool *begun)
{
    if (begun)
        *begun = false;
    QByteArray temp;
    if (const int error = writeTemporary(path, bytes, options, &temp, begun))
        return error;
    // rename swaps the target in one step, so readers see either the old file or the new one.
    if (::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        return error;
    }
    return 0;
}

bool ReplaceFile(const QString &path, const QByteArray &bytes) { return ReplaceFileAtomically(path, bytes) == 0; }

int ReplaceFileSynced(const QString &path, QByteArrayView bytes, unsigned mode, bool sync)
{
    ReplaceOptions options;
    options.mode = mode;
    options.exactMode = true;
    options.sync = sync;
    return ReplaceFileAtomically(path, bytes, options);
}

bool CreateNewFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    // Early exit for an existing name; the no-replace rename below still refuses one created after
    // this check.
    if (::access(target.constData(), F_OK) == 0)
        return false;
    QByteArray temp;
    if (writeTemporary(path, bytes, ReplaceOptions(), &temp, nullptr) != 0)
        return false;
    // RENAME_NOREPLACE fails with EEXIST rather than overwrite a file that appeared meanwhile.
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    bool done = false;
    // Only these errors mean the rename flag is unsupported; any other failure, EEXIST included,
    // gives false.
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        // A file system without a no-replace rename: a hard link fails just the same when the
        // name exists.
        done = ::link(temp.constData(), target.constData()) == 0;
    }
    ::unlink(temp.constData());
    // The temporary name is unlinked in every case; after a successful link the target still holds
    // the data.
    return done;
}

void RemoveLeftTemporaries(const QString &folder)
{
    const QDir dir(folder);
    // QDir::Hidden is needed because the temporaries' names begin with a dot.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (isLeftTemporary(name))
            ::unlink(QFile::encodeName(dir.filePath(name)).constData());
}
