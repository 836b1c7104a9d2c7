#include "session/sftp/FileManager.h"

#include "session/sftp/RemotePath.h"

#include <QFileInfo>

namespace tolvex {

FileManager::FileManager(QString local, QByteArray remote, std::shared_ptr<SftpChannel> sftpClient, int taskType,
                         QObject *parent)
    : QObject(parent), localPath(std::move(local)), remotePath(std::move(remote)), type(taskType), client(sftpClient) {
    name = type == Download ? QString::fromUtf8(RemotePath::baseName(remotePath())) : QFileInfo(localPath()).fileName();
}

FileManager::~FileManager() = default;

} // namespace tolvex
