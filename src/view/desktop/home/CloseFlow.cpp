/*
 * Turns a close request into a question and, once accepted, into an orderly exit. request() shows
 * the overlay, its answer starts confirmed() as a detached coroutine, and that saves the open
 * note, uploads if the setting asks for it and ends the process.
 */
#include "view/desktop/home/CloseFlow.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/logic/pages/notes/NotesLogic.h"
#include "core/i18n/Messages.h"
#include "view/desktop/home/ConfirmOverlay.h"
#include "view/desktop/home/HomeServices.h"

#include <QDebug>

#include <exception>

namespace tolvex {

CloseFlow::CloseFlow(QWidget *host, HomeServices *services) : QObject(host), _host(host), _services(services) {}

void CloseFlow::request() {
    // The QPointer clears itself when the overlay is deleted, so a cancelled question can be asked
    // again; _closing blocks new ones after acceptance.
    if (_dialog || _closing) {
        return;
    }
    _dialog = new ConfirmOverlay(Messages::tr(QStringLiteral("确定要退出TolvexPro吗？")),
                                 Messages::tr(QStringLiteral("取消")), Messages::tr(QStringLiteral("确定")), _host);
    connect(_dialog, &ConfirmOverlay::answered, this, [this](bool accepted) {
        if (accepted) {
            startDetached(confirmed());
        }
    });
}

QCoro::Task<> CloseFlow::confirmed() {
    if (_closing) {
        co_return;
    }
    _closing = true;
    // Copied to a local so that the steps after a suspension do not read this object's members.
    HomeServices *services = _services;
    // An open note editor's text is stored before anything else.
    if (auto *notes = Registry::tryFind<NotesLogic>()) {
        try {
            co_await notes->saveOpenEditor();
        } catch (const std::exception &e) {
            qDebug() << "saving the open note before closing failed:" << e.what();
        }
    }
    const auto syncTime = co_await services->loadSetting(QStringLiteral("sync_time"));
    // A missing record or any text other than "1" skips the upload.
    if (syncTime && syncTime->toString() == QLatin1String("1")) {
        try {
            co_await services->autoSync();
        } catch (const std::exception &e) {
            qDebug() << "cloud upload before closing failed:" << e.what();
        } catch (...) {
            qDebug() << "cloud upload before closing failed";
        }
    }
    services->exitProcess(0);
}

} // namespace tolvex
