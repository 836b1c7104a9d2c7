#include "session/zmodem/ZModemTransfers.h"

#include "core/common/util/FileUtil.h"
#include "core/common/util/Task.h"
#include "session/zmodem/ZModemFileSink.h"
#include "session/zmodem/ZModemFileSource.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace tolvex {

ZModemTransfers::ZModemTransfers(std::function<void(const QString &)> write, QObject *parent)
    : QObject(parent), _write(std::move(write)) {}

void ZModemTransfers::write(const QString &text) {
    if (_write) {
        _write(text);
    }
}

void ZModemTransfers::writeResult(const QString &line) {
    // On a line of its own, ended: the next file's progress line redraws the
    // line the cursor is on and would wipe a result left unended there.
    write(QStringLiteral("\r\n%1\r\n").arg(line));
}

void ZModemTransfers::attach(ZModemMux &mux) {
    QPointer<ZModemTransfers> self(this);
    mux.onFileOffer = [self](std::shared_ptr<ZModemRemoteOffer> offer) {
        if (self) {
            startDetached(self->receive(std::move(offer)));
        } else {
            offer->skip();
        }
    };
    mux.onFileRequest = [self](ZModemMux::Reply reply) {
        if (self) {
            startDetached(self->request(std::move(reply)));
        } else {
            reply({});
        }
    };
}

QString ZModemTransfers::progressLine(const QString &name, qint64 count, qint64 size) {
    const double percent = size > 0 ? static_cast<double>(count) / static_cast<double>(size) * 100.0 : 100.0;
    return QStringLiteral("\r\x1b[K%1: %2%").arg(name, QString::number(percent, 'f', 1));
}

std::optional<QString> ZModemTransfers::safeName(const QString &offered) {
    const qsizetype cut = std::max(offered.lastIndexOf(QLatin1Char('/')), offered.lastIndexOf(QLatin1Char('\\')));
    const QString name = sanitizeWindowsFileNamePart(offered.mid(cut + 1));
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

QString ZModemTransfers::shownName(const QString &name) {
    QStringList parts; // one per character, so a cut never splits an escape
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
            parts << QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
        } else if (QChar::isHighSurrogate(c) && i + 1 < name.size()) {
            parts << name.mid(i, 2);
            ++i;
        } else {
            parts << QString(QChar(c));
        }
    }
    qsizetype length = 0;
    for (const QString &p : parts) {
        length += p.size();
    }
    if (length <= kShownNameMax) {
        return parts.join(QString());
    }
    // The start and the end say most: the folder and the file's own name.
    QString head, tail;
    qsizetype i = 0, j = parts.size();
    while (i < j && head.size() + parts[i].size() <= kShownNameMax / 2) {
        head += parts[i++];
    }
    while (j > i && tail.size() + parts[j - 1].size() <= kShownNameMax / 2 - 1) {
        tail.prepend(parts[--j]);
    }
    return head + QChar(0x2026) + tail;
}

std::unique_ptr<QFile> ZModemTransfers::createUnique(const QString &folder, const QString &name, QString *error) {
    // The extension is what follows the last dot, unless that dot starts the name.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    const QDir dir(folder);
    for (int n = 0; n < 10000; ++n) {
        const QString candidate = n == 0 ? name : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
        auto file = std::make_unique<QFile>(dir.filePath(candidate));
        // NewOnly: an existing file, even one made a moment ago, is never opened.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return file;
        }
        if (!file->exists()) {
            if (error) {
                *error = file->errorString();
            }
            return nullptr;
        }
    }
    if (error) {
        *error = QStringLiteral("too many files of that name");
    }
    return nullptr;
}

QCoro::Task<> ZModemTransfers::receive(std::shared_ptr<ZModemRemoteOffer> offer) {
    const emu::ZModemFileInfo &info = offer->info();
    qDebug().noquote() << "ZMODEM offer:" << offer->name() << "length" << (info.length ? qint64(*info.length) : -1)
                       << "mode" << QString::fromStdString(info.mode.value_or("")) << "files left"
                       << (info.filesRemaining ? qint64(*info.filesRemaining) : -1);
    const QString offered = shownName(offer->name());
    const std::optional<QString> name = safeName(offer->name());
    if (!name) {
        writeResult(QStringLiteral("Skipped \"%1\": not a file name").arg(offered));
        offer->skip();
        co_return;
    }
    QPointer<ZModemTransfers> self(this);
    const Pick pick = pickFolder;
    std::optional<QString> folder;
    if (pick) {
        folder = co_await pick();
    }
    if (!self || !folder) {
        offer->skip();
        co_return;
    }
    QString error;
    std::unique_ptr<QFile> file = createUnique(*folder, *name, &error);
    if (!file) {
        writeResult(QStringLiteral("Failed %1: %2").arg(shownName(*name), error));
        offer->skip();
        co_return;
    }
    const QString written = shownName(QFileInfo(file->fileName()).fileName());
    const std::optional<quint64> length = info.length;
    WithProgress progress([self, offered, length](qint64 count) {
        if (self && length) {
            self->write(progressLine(offered, count, static_cast<qint64>(*length)));
        }
    });
    auto sink = std::make_shared<ZModemFileSink>(
        std::move(file), std::move(progress), [self, name = shownName(*name), written](bool ok, const QString &reason) {
            if (!self) {
                return;
            }
            if (ok) {
                self->writeResult(QStringLiteral("Received %1").arg(written));
            } else {
                self->writeResult(QStringLiteral("Failed %1: %2").arg(name, reason));
            }
        });
    offer->accept(0, std::move(sink));
}

QCoro::Task<> ZModemTransfers::request(ZModemMux::Reply reply) {
    QPointer<ZModemTransfers> self(this);
    const Pick pick = pickFile;
    std::optional<QString> path;
    if (pick) {
        path = co_await pick();
    }
    if (!self || !path) {
        reply({});
        co_return;
    }
    const QFileInfo fileInfo(*path);
    const QString name = shownName(fileInfo.fileName());
    const qint64 size = fileInfo.size();
    emu::ZModemFileInfo info;
    info.name = fileInfo.fileName().toStdString();
    info.length = static_cast<std::uint64_t>(size);
    info.mode = "100644";
    info.filesRemaining = 1;
    info.bytesRemaining = static_cast<std::uint64_t>(size);
    const QString filePath = *path;
    auto accept = [self, filePath, name, size](quint64 offset) -> std::unique_ptr<ZModemByteSource> {
        auto file = std::make_unique<QFile>(filePath);
        if (!file->open(QIODevice::ReadOnly) || !file->seek(static_cast<qint64>(offset))) {
            if (self) {
                self->writeResult(QStringLiteral("Failed %1: %2").arg(name, file->errorString()));
            }
            return nullptr;
        }
        // The count starts at the offset: a resumed upload shows what this transfer sent.
        return std::make_unique<ZModemFileSource>(std::move(file), WithProgress([self, name, size](qint64 count) {
                                                      if (self) {
                                                          self->write(progressLine(name, count, size));
                                                      }
                                                  }));
    };
    auto skip = [self, name]() {
        if (self) {
            self->writeResult(QStringLiteral("Rejected %1").arg(name));
        }
    };
    auto fail = [self, name](const QString &reason) {
        if (self) {
            self->writeResult(QStringLiteral("Failed %1: %2").arg(name, reason));
        }
    };
    auto done = [self, name]() {
        if (self) {
            self->writeResult(QStringLiteral("Sent %1").arg(name));
        }
    };
    std::vector<ZModemCallbackOffer> offers;
    offers.emplace_back(std::move(info), std::move(accept), std::move(skip), std::move(fail), std::move(done));
    reply(std::move(offers));
}

} // namespace tolvex
