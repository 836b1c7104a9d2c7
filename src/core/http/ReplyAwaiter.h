#pragma once

#include <QNetworkReply>
#include <QCoreApplication>
#include <QPointer>

#include <coroutine>
#include <memory>

namespace tolvex::detail {

// Waits for a reply to finish (or to be destroyed with its manager). Resumes
// exactly once, through a queued call, whatever the signals do in one turn.
class ReplyFinished {
public:
    explicit ReplyFinished(QNetworkReply *reply) : _reply(reply) {}

    bool await_ready() const { return !_reply || _reply->isFinished(); }

    void await_suspend(std::coroutine_handle<> handle) {
        auto resumed = std::make_shared<bool>(false);
        auto resume = [handle, resumed] {
            if (*resumed) {
                return;
            }
            *resumed = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        QObject::connect(_reply, &QNetworkReply::finished, QCoreApplication::instance(), resume);
        QObject::connect(_reply, &QObject::destroyed, QCoreApplication::instance(), resume);
    }

    void await_resume() const {}

private:
    QPointer<QNetworkReply> _reply;
};

} // namespace tolvex::detail
