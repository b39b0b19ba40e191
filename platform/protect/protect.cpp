/*
 * Stores secrets encrypted with libsodium's secretbox under a random key kept in one file per
 * user. Every Protect and Unprotect loads the key again through loadKey. loadKey uses readKey to
 * check that the file is a regular file and to read exactly one key, and it calls createKey only
 * when the file is missing and the caller allows creation. createKey publishes a new key by
 * hard-linking a finished temporary file, so readers never see a partial key. Unprotect never
 * throws: any value it cannot open comes back unchanged.
 */
#include "platform/protect/protect.h"

#include "platform/core/app_paths.h"
#include "platform/core/error.h"
#include "platform/core/unique_fd.h"
#include "platform/core/write_all.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The key, wiped from memory when it goes.
struct Key {
    // Copies are deleted so that no copy of the key outlives the wipe in the destructor.
    unsigned char bytes[crypto_secretbox_KEYBYTES];
    Key() = default;
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

bool sodiumReady()
{
    // sodium_init runs once, at the first call. A failed start stays cached, so every later load
    // reports ENOSYS.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Negative, so it can never equal an errno value, which is always positive.
constexpr int kDamaged = -1; // a key file that is there but holds no key

// 0 with the key read, kDamaged, or the error number of the failure.
int readKey(const QByteArray &path, Key &key)
{
    // With O_NOFOLLOW a symbolic link at the key path fails with ELOOP, and that is reported as
    // damaged rather than followed.
    const UniqueFd fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return errno == ELOOP ? kDamaged : errno;
    struct stat st;
    // A directory, device or pipe at the path counts as damaged.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return kDamaged;
    size_t got = 0;
    int error = 0;
    // Short reads continue and EINTR is retried. End of file stops early, so a file shorter than a
    // key gives kDamaged. Bytes after the first key's worth are never read.
    while (got < sizeof key.bytes) {
        const ssize_t n = ::read(fd.get(), key.bytes + got, sizeof key.bytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    if (error)
        return error;
    return got == sizeof key.bytes ? 0 : kDamaged;
}

// Makes a new key file: written whole under a private temporary name, then linked into place, so
// no other process ever reads a partial key and an existing key is never replaced.
bool createKey(const QString &path)
{
    const QString dir = QFileInfo(path).absolutePath();
    // Parent directories are made with the default mode; only the last directory gets 0700. When
    // mkpath fails but the parent exists, the parent is something other than a directory.
    if (!QFileInfo::exists(dir)) {
        const QString parent = QFileInfo(dir).absolutePath();
        if (!QDir().mkpath(parent)) {
            errno = QFileInfo(parent).exists() ? ENOTDIR : EACCES;
            return false;
        }
        if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    Key key;
    randombytes_buf(key.bytes, sizeof key.bytes);
    // The process id keeps the temporary names of concurrent processes apart. A leftover with the
    // same name is unlinked so that O_EXCL can succeed.
    const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".%1.new").arg(::getpid()));
    ::unlink(tmp.constData());
    UniqueFd fd(::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return false;
    // fsync runs before the link so that the key's bytes are on disk before its name appears.
    const bool written = WriteAll(fd.get(), key.bytes, sizeof key.bytes) && ::fsync(fd.get()) == 0;
    fd.reset();
    // link fails with EEXIST rather than replace an existing key file.
    bool ok = written && ::link(tmp.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok && errno == EEXIST)
        ok = true; // another process made it first: theirs is the key
    // unlink may overwrite errno, and loadKey reads the failure from errno.
    const int error = errno;
    ::unlink(tmp.constData());
    errno = error;
    return ok;
}

// Returns 0, kDamaged or an errno value. After a creation the file is read again, so a key that
// another process linked first is the one used.
int loadKey(Key &key, bool create)
{
    if (!sodiumReady())
        return ENOSYS;
    const QString path = ProtectKeyFilePath();
    const QByteArray native = QFile::encodeName(path);
    const int result = readKey(native, key);
    if (result != ENOENT || !create)
        return result;
    if (!createKey(path))
        return errno ? errno : EIO;
    return readKey(native, key);
}

} // namespace

QString ProtectKeyFilePath() { return XdgDataHome() + QStringLiteral("/kestrune/secret.key"); }

QString Protect(const QString &text)
{
    if (text.isEmpty())
        return QString();
    // Protect creates the key if it is missing, so the first secret stored makes the key file.
    Key key;
    const int error = loadKey(key, true);
    if (error == kDamaged)
        throw PlatformError(QStringLiteral("The key file \"%1\" is damaged. Delete it and type the secrets again.")
                                .arg(ProtectKeyFilePath()));
    if (error)
        throw PlatformError(
            QStringLiteral("Cannot use the key file \"%1\". %2.").arg(ProtectKeyFilePath(), SystemErrorText(error)));
    QByteArray plain = text.toUtf8();
    // The box is the nonce, then the MAC, then the ciphertext. With libsodium's 24-byte nonce and
    // 16-byte MAC, "hi" gives 42 bytes, which is 56 Base64 characters.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto *out = reinterpret_cast<unsigned char *>(box.data());
    // A fresh random nonce on each call makes the same text protect to a different value every
    // time.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.constData()),
                          plain.size(), out, key.bytes);
    sodium_memzero(plain.data(), plain.size());
    return QString::fromLatin1(box.toBase64());
}

QString Unprotect(const QString &value)
{
    if (value.isEmpty())
        return value;
    // A character outside ASCII cannot be Base64, so the value is returned before toLatin1 could
    // alter it.
    for (QChar c : value)
        if (c.unicode() > 127)
            return value;
    const auto decoded = QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Anything shorter than nonce plus MAC cannot be a box. This check also keeps the plain size
    // computed below from going negative.
    if (!decoded || decoded.decoded.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return value;
    Key key;
    // create is false, so reading a value never makes a key. Without a usable key the value is
    // taken as clear text.
    if (loadKey(key, false) != 0)
        return value;
    const QByteArray &box = decoded.decoded;
    const auto *in = reinterpret_cast<const unsigned char *>(box.constData());
    const qsizetype cipherSize = box.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(cipherSize - crypto_secretbox_MACBYTES, '\0');
    // Authentication fails for a value made under another key, for a changed value, and for clear
    // text that happens to decode as Base64. Each of these comes back unchanged.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), in + crypto_secretbox_NONCEBYTES,
                                   cipherSize, in, key.bytes) != 0)
        return value;
    const QString text = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), plain.size());
    return text;
}
