#include "core/common/util/OwnerOnly.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvex {

namespace {

#ifndef _WIN32
constexpr mode_t kGroupAndOthers = 077;

void tightenFolder(const QByteArray &native) {
    struct stat st {};
    // Only a folder of this account: chmod on someone else's would fail anyway.
    if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & kGroupAndOthers) != 0) {
        ::chmod(native.constData(), st.st_mode & 0700);
    }
}
#endif

} // namespace

bool makeOwnerOnlyFolder(const QString &path, ExistingFolder existing) {
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    for (QString p = folder; !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString up = QFileInfo(p).absolutePath();
        if (up == p) {
            break;
        }
        p = up;
    }
    if (missing.isEmpty()) {
        if (!QFileInfo(folder).isDir()) {
            throw std::runtime_error("cannot create the folder " + folder.toStdString() + ": a file is in the way");
        }
#ifndef _WIN32
        if (existing == ExistingFolder::Tighten) {
            tightenFolder(QFile::encodeName(folder));
        }
#endif
        return false;
    }
#ifndef _WIN32
    for (const QString &m : missing) {
        const QByteArray native = QFile::encodeName(m);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            throw std::runtime_error("cannot create the folder " + m.toStdString() + ": " + std::strerror(errno));
        }
    }
    // Another process may have made it first with a wider mode.
    tightenFolder(QFile::encodeName(folder));
#else
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("cannot create the folder " + folder.toStdString());
    }
#endif
    return true;
}

bool keepToOwner(int fd) {
#ifndef _WIN32
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    return (st.st_mode & kGroupAndOthers) == 0 || ::fchmod(fd, st.st_mode & 0700) == 0;
#else
    Q_UNUSED(fd);
    return true;
#endif
}

bool keepToOwner(QFileDevice &file) {
#ifndef _WIN32
    return file.handle() >= 0 && keepToOwner(file.handle());
#else
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

} // namespace tolvex
