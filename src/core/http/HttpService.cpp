#include "core/http/HttpService.h"

#include "core/common/registry/Registry.h"
#include "core/logic/stores/certificate/CertificateServiceLogic.h"
#include "core/logic/stores/command/CommandServiceLogic.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/logic/stores/forward/ForwardServiceLogic.h"
#include "core/logic/stores/group/GroupServiceLogic.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "core/logic/stores/note/NotesServiceLogic.h"
#include "core/logic/stores/note_group/NoteGroupsServiceLogic.h"
#include "core/logic/stores/user/UserServiceLogic.h"

#include <utility>

namespace tolvex {

namespace http_service_detail {

// The controllers are looked up when a login is lost: they may have been replaced since.
void openLoginPage() {
    if (auto *menu = Registry::tryFind<MenuLogic>()) {
        menu->selectMenu(QStringLiteral("login"));
    }
    if (auto *index = Registry::tryFind<IndexLogic>()) {
        index->navigate(QStringLiteral("/login"));
    }
}

} // namespace http_service_detail

using namespace http_service_detail;

HttpService::HttpService(std::function<SessionUser *()> sessionUser, CredentialStore secrets) {
    _registerStores();
    _transport = new HttpTransport(sessionUser, this);
    _transport->setLoginNavigator(&openLoginPage);
    _backup = new CloudBackup(*_transport,
                              BackupStores{userServiceLogic, configServiceLogic, hostServiceLogic, groupServiceLogic,
                                           certificateServiceLogic, commandServiceLogic, notesServiceLogic,
                                           noteGroupsServiceLogic, forwardServiceLogic},
                              secrets, std::move(sessionUser), this);
}

HttpService::~HttpService() {
    // The flows first: a request the transport's end finishes finds them gone.
    delete _backup;
    delete _transport;
}

void HttpService::_registerStores() {
    // Find-or-register: a later client gets the stores start-up registered.
    userServiceLogic = Registry::put<UserServiceLogic>();
    configServiceLogic = Registry::put<ConfigServiceLogic>();
    hostServiceLogic = Registry::put<HostServiceLogic>();
    groupServiceLogic = Registry::put<GroupServiceLogic>();
    certificateServiceLogic = Registry::put<CertificateServiceLogic>();
    commandServiceLogic = Registry::put<CommandServiceLogic>();
    notesServiceLogic = Registry::put<NotesServiceLogic>();
    noteGroupsServiceLogic = Registry::put<NoteGroupsServiceLogic>();
    forwardServiceLogic = Registry::put<ForwardServiceLogic>();
    Registry::put<MenuLogic>();
    Registry::put<IndexLogic>();
}

void HttpService::setLoginNavigator(std::function<void()> navigator) {
    _transport->setLoginNavigator(navigator ? std::move(navigator) : std::function<void()>(&openLoginPage));
}

} // namespace tolvex
