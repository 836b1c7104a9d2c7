#include "session/sftp/TarGz.h"

#include "core/common/util/FileUtil.h"
#include "session/sftp/GrowingFile.h"
#include "session/sftp/GzipMembers.h"
#include "session/sftp/RemotePath.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvex::TarGz {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

struct ArchiveFree {
    void operator()(archive *a) const { archive_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;
struct EntryFree {
    void operator()(archive_entry *e) const { archive_entry_free(e); }
};
using EntryPtr = std::unique_ptr<archive_entry, EntryFree>;

QString reasonOf(archive *a) {
    const char *s = archive_error_string(a);
    return s ? QString::fromLocal8Bit(s) : QStringLiteral("unknown archive error");
}

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

class Packer {
public:
    Packer(archive *out, QStringList &skipped) : _out(out), _skipped(skipped) {}

    void add(const QByteArray &path, const QByteArray &name) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0) {
            throw Error(QStringLiteral("cannot read %1: %2").arg(QFile::decodeName(path), errnoText()));
        }
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
            _skipped << QFile::decodeName(name);
            return;
        }
        EntryPtr e(archive_entry_new());
        archive_entry_copy_stat(e.get(), &st);
        archive_entry_set_pathname(e.get(), name.constData());
        if (S_ISLNK(st.st_mode)) {
            std::vector<char> target(PATH_MAX + 1);
            const ssize_t n = ::readlink(path.constData(), target.data(), PATH_MAX);
            if (n < 0) {
                throw Error(QStringLiteral("cannot read the link %1: %2").arg(QFile::decodeName(path), errnoText()));
            }
            target[static_cast<std::size_t>(n)] = '\0';
            archive_entry_set_symlink(e.get(), target.data());
            archive_entry_set_size(e.get(), 0);
        } else if (S_ISDIR(st.st_mode)) {
            archive_entry_set_size(e.get(), 0);
        }
        int fd = -1;
        if (S_ISREG(st.st_mode)) {
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                throw Error(QStringLiteral("cannot read %1: %2").arg(QFile::decodeName(path), errnoText()));
            }
        }
        struct Closer {
            int fd;
            ~Closer() {
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        } closer{fd};
        if (archive_write_header(_out, e.get()) != ARCHIVE_OK) {
            throw Error(QStringLiteral("cannot pack %1: %2").arg(QFile::decodeName(path), reasonOf(_out)));
        }
        if (fd >= 0) {
            copyData(fd, path, st.st_size);
        }
        if (S_ISDIR(st.st_mode)) {
            QDir dir(QFile::decodeName(path));
            const QStringList names =
                dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString &child : names) {
                const QByteArray c = QFile::encodeName(child);
                add(path + '/' + c, name + '/' + c);
            }
        }
    }

private:
    // The size in the header is what the file held when it was looked at: a
    // file that grows meanwhile is cut there, one that shrinks fails.
    void copyData(int fd, const QByteArray &path, off_t size) {
        std::vector<char> buf(kBlock);
        off_t left = size;
        while (left > 0) {
            const ssize_t n = ::read(fd, buf.data(), static_cast<std::size_t>(std::min<off_t>(left, kBlock)));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                throw Error(QStringLiteral("cannot read %1: %2").arg(QFile::decodeName(path), errnoText()));
            }
            if (n == 0) {
                throw Error(QStringLiteral("%1 became shorter while it was packed").arg(QFile::decodeName(path)));
            }
            if (archive_write_data(_out, buf.data(), static_cast<std::size_t>(n)) != n) {
                throw Error(QStringLiteral("cannot pack %1: %2").arg(QFile::decodeName(path), reasonOf(_out)));
            }
            left -= n;
        }
    }

    archive *_out;
    QStringList &_skipped;
};

// The entry's name when it is safe to join to the output folder: relative,
// no ".." part; "./" parts dropped. Empty when refused.
QByteArray safeName(const char *raw) {
    if (!raw) {
        return {};
    }
    const QByteArray name(raw);
    if (name.startsWith('/')) {
        return {};
    }
    QByteArrayList kept;
    for (const QByteArray &part : name.split('/')) {
        if (part == "..") {
            return {};
        }
        if (!part.isEmpty() && part != ".") {
            kept << part;
        }
    }
    return kept.join('/');
}

// The name with its last part made a file name Windows accepts, by the rule
// a single download follows; a folder keeps its name, so the files under it
// still land in it.
QByteArray localEntryName(const QByteArray &safe, const char *raw, bool folder) {
    if (folder || QByteArray(raw).endsWith('/')) {
        return safe;
    }
    const qsizetype slash = safe.lastIndexOf('/');
    const QString last = sanitizeWindowsFileNamePart(QString::fromUtf8(safe.mid(slash + 1)));
    if (last.isEmpty()) {
        return {};
    }
    return safe.left(slash + 1) + QFile::encodeName(last);
}

bool allowedType(archive_entry *e) {
    const mode_t t = archive_entry_filetype(e);
    return t == AE_IFREG || t == AE_IFDIR || t == AE_IFLNK;
}

template <class R, class F>
OneShot<R> onOwnThread(F fn) {
    OneShot<R> result;
    std::thread([result, fn = std::move(fn)]() mutable {
        try {
            result.complete(fn());
        } catch (...) {
            result.fail(std::current_exception());
        }
    }).detach();
    return result;
}

} // namespace

namespace {

// The tar stream is gzipped here, member by member, and each member goes
// straight to the file; a growing file learns of it as it lands, so its
// reader can send it at once.
struct PackSink {
    int fd = -1;
    GrowingFile *growing = nullptr;
    std::int64_t written = 0;
    std::unique_ptr<GzipMembers> gzip;

    void put(const char *p, size_t left) {
        while (left > 0) {
            const ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                throw Error(errnoText());
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    void member(const char *p, size_t len) {
        put(p, len);
        written += static_cast<std::int64_t>(len);
        if (growing) {
            growing->grow(written);
        }
    }
};

la_ssize_t writeBlock(archive *a, void *client, const void *buf, size_t len) {
    auto *sink = static_cast<PackSink *>(client);
    if (sink->growing) {
        if (const auto gone = sink->growing->state().abandoned) {
            archive_set_error(a, ECANCELED, "%s", gone->toUtf8().constData());
            return -1;
        }
    }
    try {
        sink->gzip->write(buf, len);
    } catch (const std::exception &e) {
        archive_set_error(a, EIO, "%s", e.what());
        return -1;
    }
    return static_cast<la_ssize_t>(len);
}

QStringList packTo(const QString &folder, const QString &archivePath, GrowingFile *growing) {
    const QFileInfo info(folder);
    if (!info.isDir()) {
        throw Error(QStringLiteral("%1 is not a folder").arg(folder));
    }
    PackSink sink;
    sink.growing = growing;
    sink.fd = ::open(QFile::encodeName(archivePath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (sink.fd < 0) {
        throw Error(QStringLiteral("cannot write %1: %2").arg(archivePath, errnoText()));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{sink.fd};
    sink.gzip = std::make_unique<GzipMembers>([&sink](const char *p, size_t n) { sink.member(p, n); });
    ArchivePtr out(archive_write_new());
    archive_write_set_format_pax_restricted(out.get());
    // 64 KiB blocks keep libarchive's buffer small; the gzip pieces gather them.
    archive_write_set_bytes_per_block(out.get(), static_cast<int>(kBlock));
    archive_write_set_bytes_in_last_block(out.get(), 1);
    if (archive_write_open(out.get(), &sink, nullptr, writeBlock, nullptr) != ARCHIVE_OK) {
        throw Error(QStringLiteral("cannot write %1: %2").arg(archivePath, reasonOf(out.get())));
    }
    QStringList skipped;
    Packer packer(out.get(), skipped);
    QString clean = QDir::cleanPath(info.absoluteFilePath());
    packer.add(QFile::encodeName(clean), QFile::encodeName(QFileInfo(clean).fileName()));
    if (archive_write_close(out.get()) != ARCHIVE_OK) {
        throw Error(QStringLiteral("cannot write %1: %2").arg(archivePath, reasonOf(out.get())));
    }
    try {
        sink.gzip->finish();
    } catch (const std::exception &e) {
        throw Error(QStringLiteral("cannot write %1: %2").arg(archivePath, QString::fromUtf8(e.what())));
    }
    for (const QString &s : skipped) {
        qDebug().noquote() << "not packed (not a file, folder or link):" << s;
    }
    return skipped;
}

} // namespace

QStringList pack(const QString &folder, const QString &archivePath) { return packTo(folder, archivePath, nullptr); }

QStringList pack(const QString &folder, GrowingFile &archive) {
    try {
        QStringList skipped = packTo(folder, archive.path(), &archive);
        archive.finish();
        return skipped;
    } catch (const std::exception &e) {
        archive.fail(QString::fromUtf8(e.what()));
        throw;
    }
}

namespace {

// Reads a growing archive as far as it is written, waiting for the rest.
struct GrowingSource {
    GrowingFile &file;
    int fd = -1;
    std::int64_t at = 0;
    std::vector<char> buf = std::vector<char>(kBlock);
};

la_ssize_t readGrowing(archive *a, void *client, const void **buf) {
    auto *src = static_cast<GrowingSource *>(client);
    try {
        const std::int64_t n = src->file.read(src->fd, src->buf.data(), kBlock, src->at);
        src->at += n;
        *buf = src->buf.data();
        return static_cast<la_ssize_t>(n);
    } catch (const std::exception &e) {
        archive_set_error(a, EIO, "%s", e.what());
        return -1;
    }
}

// Unpacks what `in` reads into outDir; the file being written when the
// stream breaks is removed, so no cut file is left under its real name.
Extracted extractFrom(archive *in, const QString &archivePath, const QString &outDir);

} // namespace

Extracted extract(const QString &archivePath, const QString &outDir) {
    qDebug().noquote() << "开始解压，文件路径:" << archivePath << ",输出路径: " << outDir;
    ArchivePtr in(archive_read_new());
    archive_read_support_filter_all(in.get());
    archive_read_support_format_tar(in.get());
    if (archive_read_open_filename(in.get(), QFile::encodeName(archivePath).constData(), kBlock) != ARCHIVE_OK) {
        throw Error(QStringLiteral("cannot open the archive %1: %2").arg(archivePath, reasonOf(in.get())));
    }
    return extractFrom(in.get(), archivePath, outDir);
}

Extracted extract(GrowingFile &archive, const QString &outDir) {
    qDebug().noquote() << "开始解压，文件路径:" << archive.path() << ",输出路径: " << outDir;
    try {
        GrowingSource src{archive};
        src.fd = ::open(QFile::encodeName(archive.path()).constData(), O_RDONLY | O_CLOEXEC);
        if (src.fd < 0) {
            throw Error(QStringLiteral("cannot open the archive %1: %2").arg(archive.path(), errnoText()));
        }
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{src.fd};
        ArchivePtr in(archive_read_new());
        archive_read_support_filter_all(in.get());
        archive_read_support_format_tar(in.get());
        if (archive_read_open(in.get(), &src, nullptr, readGrowing, nullptr) != ARCHIVE_OK) {
            throw Error(QStringLiteral("cannot open the archive %1: %2").arg(archive.path(), reasonOf(in.get())));
        }
        return extractFrom(in.get(), archive.path(), outDir);
    } catch (const std::exception &e) {
        archive.abandon(QString::fromUtf8(e.what()));
        throw;
    }
}

namespace {

Extracted extractFrom(archive *inRaw, const QString &archivePath, const QString &outDir) {
    if (!QDir().mkpath(outDir)) {
        throw Error(QStringLiteral("cannot create the folder %1").arg(outDir));
    }
    // No symbolic link in the folder's own path: the secure-extract check
    // would refuse every entry under it.
    const QByteArray root = QFile::encodeName(QFileInfo(outDir).canonicalFilePath());
    archive *in = inRaw;
    ArchivePtr disk(archive_write_disk_new());
    archive_write_disk_set_options(disk.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    Extracted result;
    archive_entry *e = nullptr;
    for (;;) {
        const int r = archive_read_next_header(in, &e);
        if (r == ARCHIVE_EOF) {
            break;
        }
        if (r < ARCHIVE_WARN) {
            throw Error(QStringLiteral("the archive %1 is damaged: %2").arg(archivePath, reasonOf(in)));
        }
        const QString shown = QString::fromUtf8(archive_entry_pathname(e));
        const QByteArray name = localEntryName(safeName(archive_entry_pathname(e)), archive_entry_pathname(e),
                                               archive_entry_filetype(e) == AE_IFDIR);
        if (name.isEmpty()) {
            result.refused << shown + QStringLiteral(": outside the target folder");
            continue;
        }
        if (!allowedType(e)) {
            result.refused << shown + QStringLiteral(": not a file, folder or link");
            continue;
        }
        if (const char *link = archive_entry_hardlink(e)) {
            const QByteArray target = localEntryName(safeName(link), link, false);
            if (target.isEmpty()) {
                result.refused << shown + QStringLiteral(": a hard link to outside the target folder");
                continue;
            }
            archive_entry_set_hardlink(e, (root + '/' + target).constData());
        }
        archive_entry_set_pathname(e, (root + '/' + name).constData());
        if (archive_write_header(disk.get(), e) < ARCHIVE_WARN) {
            result.refused << shown + QStringLiteral(": ") + reasonOf(disk.get());
            continue;
        }
        const QByteArray target = root + '/' + name;
        // A file cut short goes: none is left under its real name half written.
        const auto cut = [&](const QString &why) {
            disk.reset();
            if (archive_entry_filetype(e) == AE_IFREG) {
                ::unlink(target.constData());
            }
            throw Error(why);
        };
        if (archive_entry_size(e) > 0) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int rd = archive_read_data_block(in, &block, &size, &offset);
                if (rd == ARCHIVE_EOF) {
                    break;
                }
                if (rd < ARCHIVE_WARN) {
                    cut(QStringLiteral("the archive %1 is damaged: %2").arg(archivePath, reasonOf(in)));
                }
                if (archive_write_data_block(disk.get(), block, size, offset) < ARCHIVE_WARN) {
                    cut(QStringLiteral("cannot write %1: %2").arg(shown, reasonOf(disk.get())));
                }
            }
        }
        if (archive_write_finish_entry(disk.get()) < ARCHIVE_WARN) {
            cut(QStringLiteral("cannot write %1: %2").arg(shown, reasonOf(disk.get())));
        }
        result.written << shown;
    }
    if (archive_write_close(disk.get()) < ARCHIVE_WARN) {
        throw Error(QStringLiteral("cannot finish writing into %1: %2").arg(outDir, reasonOf(disk.get())));
    }
    for (const QString &r : result.refused) {
        qDebug().noquote() << "not unpacked:" << r;
    }
    return result;
}

bool lstatOf(const QByteArray &path, struct stat &st) { return ::lstat(path.constData(), &st) == 0; }

// Moves every entry of `from` into `to`: what `to` lacks is renamed in whole,
// a folder both hold is merged, a file replaces a file or link of its name.
void moveInto(const QByteArray &from, const QByteArray &to, const QByteArray &shown, QStringList &refused) {
    const QStringList names = QDir(QFile::decodeName(from))
                                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &n : names) {
        const QByteArray part = QFile::encodeName(n);
        const QByteArray src = from + '/' + part, dst = to + '/' + part;
        const QString label = QFile::decodeName(shown.isEmpty() ? part : shown + '/' + part);
        struct stat s {}, d {};
        if (!lstatOf(src, s)) {
            continue;
        }
        const bool there = lstatOf(dst, d);
        if (there && S_ISDIR(s.st_mode) && S_ISDIR(d.st_mode)) {
            moveInto(src, dst, shown.isEmpty() ? part : shown + '/' + part, refused);
            continue;
        }
        if (there && (S_ISDIR(s.st_mode) || S_ISDIR(d.st_mode))) {
            refused << label + QStringLiteral(": something else of that name is in the way");
            continue;
        }
        if (::rename(src.constData(), dst.constData()) != 0) {
            refused << label + QStringLiteral(": ") + errnoText();
        }
    }
}

} // namespace

Staging::Staging(const QString &outDir) : _outDir(outDir) {
    if (!QDir().mkpath(outDir)) {
        throw Error(QStringLiteral("cannot create the folder %1").arg(outDir));
    }
    QByteArray templ = QFile::encodeName(QDir(outDir).filePath(QStringLiteral(".tolvex-unpack-XXXXXX")));
    if (!::mkdtemp(templ.data())) {
        throw Error(QStringLiteral("cannot create a folder in %1: %2").arg(outDir, errnoText()));
    }
    _path = QFile::decodeName(templ);
}

Staging::~Staging() {
    if (!_path.isEmpty()) {
        QDir(_path).removeRecursively(); // links are removed, never followed
    }
}

QStringList Staging::commit() {
    QStringList refused;
    moveInto(QFile::encodeName(_path), QFile::encodeName(_outDir), {}, refused);
    for (const QString &r : refused) {
        qDebug().noquote() << "not unpacked:" << r;
    }
    return refused;
}

OneShot<QStringList> packAsync(QString folder, QString archive) {
    return onOwnThread<QStringList>([folder, archive] { return pack(folder, archive); });
}

OneShot<Extracted> extractAsync(QString archive, QString outDir) {
    return onOwnThread<Extracted>([archive, outDir] { return extract(archive, outDir); });
}

OneShot<QStringList> packAsync(QString folder, std::shared_ptr<GrowingFile> archive) {
    return onOwnThread<QStringList>([folder, archive] { return pack(folder, *archive); });
}

OneShot<Extracted> extractAsync(std::shared_ptr<GrowingFile> archive, QString outDir) {
    return onOwnThread<Extracted>([archive, outDir] { return extract(*archive, outDir); });
}

OneShot<QStringList> commitAsync(std::shared_ptr<Staging> staging) {
    return onOwnThread<QStringList>([staging] { return staging->commit(); });
}

} // namespace tolvex::TarGz
