#include "core/storage/DataFolderClaim.h"

#include "core/common/util/OneShot.h"
#include "core/storage/BoxError.h"
#include "core/storage/BoxFiles.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace tolvex {

namespace {

const QByteArray kRaise = QByteArrayLiteral("raise\n");
// A holder whose event loop runs answers at once; one that does not is as good as gone.
constexpr int kHolderTimeoutMs = 10000;

} // namespace

DataFolderClaim::DataFolderClaim(QString folder, QObject *parent) : QObject(parent), _folder(std::move(folder)) {}

DataFolderClaim::~DataFolderClaim() { _lock.release(false); }

QString DataFolderClaim::serverName(const QString &folder) {
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty()) {
        path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    }
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("TolvexPro-") + QString::fromLatin1(hash);
}

QCoro::Task<DataFolderClaim::Outcome> DataFolderClaim::claim() {
    try {
        BoxFiles::createFolder(_folder);
    } catch (const BoxError &e) {
        _error = e.message();
        co_return Outcome::Failed;
    }
    if (_lock.acquire(QDir(_folder).filePath(QStringLiteral("tolvexpro.instance")))) {
        _listen();
        co_return Outcome::Claimed;
    }
    if (!_lock.heldElsewhere()) {
        _error = _lock.error();
        co_return Outcome::Failed;
    }
    _holderReached = co_await _askHolderToRaise();
    co_return Outcome::InUse;
}

void DataFolderClaim::_listen() {
    const QString name = serverName(_folder);
    // The lock is ours, so a socket of that name is a crashed holder's.
    QLocalServer::removeServer(name);
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(name)) {
        // Later starts still find the lock held; they only cannot raise this window.
        qDebug().noquote() << "Cannot listen for later starts on" << name << ":" << _server->errorString();
        return;
    }
    connect(_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = _server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto read = [this, socket] {
                while (socket->canReadLine()) {
                    if (socket->readLine() == kRaise) {
                        emit raiseRequested();
                    }
                }
            };
            connect(socket, &QLocalSocket::readyRead, this, read);
            read(); // what came with the connection
        }
    });
}

QCoro::Task<bool> DataFolderClaim::_askHolderToRaise() {
    auto *socket = new QLocalSocket(this);
    OneShot<bool> told;
    connect(socket, &QLocalSocket::connected, socket, [socket] {
        socket->write(kRaise);
        // Closes once the line is written.
        socket->disconnectFromServer();
    });
    connect(socket, &QLocalSocket::disconnected, socket,
            [told, socket]() mutable { told.complete(socket->bytesToWrite() == 0); });
    connect(socket, &QLocalSocket::errorOccurred, socket, [told, socket](QLocalSocket::LocalSocketError e) mutable {
        if (e != QLocalSocket::PeerClosedError) {
            told.complete(false);
        }
    });
    QTimer::singleShot(kHolderTimeoutMs, socket, [told]() mutable { told.complete(false); });
    socket->connectToServer(serverName(_folder));
    const bool reached = co_await told;
    socket->abort();
    socket->deleteLater();
    co_return reached;
}

} // namespace tolvex
