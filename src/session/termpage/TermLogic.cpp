#include "session/termpage/TermLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/ErrorLog.h"
#include "core/common/util/Task.h"
#include "core/logic/stores/certificate/CertificateServiceLogic.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/model/config_models/ConfigValues.h"
#include "emulator/core/Terminal.h"
#include "emulator/core/TerminalController.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <exception>

namespace tolvex {

namespace {

constexpr int kTerminalLines = 1000;

// "默认" names the built-in family.
QString termFontFamilyOf(const ConfigValue &value) {
    const QString family = configText(value);
    return family == QStringLiteral("默认") ? QString() : family;
}

} // namespace

TermLogic::TermLogic() : TermLogic(Dependencies{}) {}

TermLogic::TermLogic(Dependencies dependencies)
    : dataWrittenController(new DataWrittenController(this)), _dependencies(std::move(dependencies)) {
    sessionEnvironment.prompts = _dependencies.sessionPrompts;
    hostServiceLogic = Registry::put<HostServiceLogic>();
    Registry::put<CertificateServiceLogic>();
    configServiceLogic = Registry::put<ConfigServiceLogic>();
    indexState = &Registry::put<IndexLogic>()->state;
}

TermLogic::~TermLogic() = default;

void TermLogic::onInit() {
    Controller::onInit();
    configServiceLogic->state->configs.watch(this, [this] { followFontSettings(); });
    startDetached([](QPointer<TermLogic> self) -> QCoro::Task<> {
        co_await self->loadFontFamilyTerm();
        if (self) {
            co_await self->createShortcutsModel();
        }
    }(QPointer<TermLogic>(this)));
}

QCoro::Task<> TermLogic::loadFontFamilyTerm() {
    QPointer<TermLogic> self(this);
    auto load = configServiceLogic->loadConfig(QStringLiteral("font_family_term"));
    auto item = co_await std::move(load);
    if (!self || !item) {
        co_return;
    }
    state.fontFamily.set(termFontFamilyOf(item->value));
}

void TermLogic::followFontSettings() {
    if (const auto family = configServiceLogic->storedConfig(QStringLiteral("font_family_term"))) {
        state.fontFamily.set(termFontFamilyOf(family->value));
    }
    if (const auto item = configServiceLogic->storedConfig(QStringLiteral("term_font_size"))) {
        if (const auto size = configNumber(item->value)) {
            state.fontSize.set(std::clamp(*size, kMinFontSize, kMaxFontSize));
        }
    }
}

std::shared_ptr<TermModel> TermLogic::createTerm(std::shared_ptr<HostModel> host, PaneIndex pane) {
    const QString key = makeTermKey(*host);

    host->lastConnection = DateTime::now();
    startDetached(hostServiceLogic->updateHost(host));

    auto terminal = std::make_shared<emu::Terminal>(kTerminalLines);
    auto controller = std::make_shared<emu::TerminalController>();
    auto model = std::make_shared<TermModel>(terminal, host, key, controller, sessionEnvironment);

    TermMap &map = pane == PaneIndex::Split ? state.splitTerms : state.terms;
    map.set(key, model);
    (pane == PaneIndex::Split ? state.currentSplitKey : state.currentKey).set(key);
    // What the user types next belongs to the session just opened.
    state.focusedPane.set(pane);

    if (state.splitTerms.empty()) {
        if (auto open = configServiceLogic->storedConfig(QStringLiteral("term_auto_open_panel"))) {
            state.rightPanelWidth.set(configFlag(open->value) == true ? kAutoOpenPanelWidth : 0);
        }
        const auto close = configServiceLogic->storedConfig(QStringLiteral("term_auto_close_menu"));
        if (close && configFlag(close->value) == true) {
            indexState->menuWidth.set(IndexState::kMenuHidden);
        }
    }

    qInfo().noquote() << "Opening term" << key;
    startDetached(model->reConnect(dataWrittenController));
    // Notify the pane once more; the connection keeps whatever state it has set.
    if (map.contains(key)) {
        map.set(key, model);
    }
    return model;
}

void TermLogic::splitTerm(const QString &key) {
    const auto *model = state.terms.get(key);
    if (!model) {
        qDebug().noquote() << QStringLiteral("Term with key %1 not found.").arg(key);
        return;
    }
    auto host = (*model)->host;
    indexState->menuWidth.set(IndexState::kMenuHidden);
    createTerm(host, PaneIndex::Split);
}

void TermLogic::copyTerm(const QString &key) {
    const auto *model = state.terms.get(key);
    if (!model) {
        qDebug().noquote() << QStringLiteral("Term with key %1 not found.").arg(key);
        return;
    }
    createTerm((*model)->host, PaneIndex::Main);
}

void TermLogic::copyIp(const QString &key) {
    const auto *model = state.terms.get(key);
    if (!model) {
        qDebug().noquote() << QStringLiteral("Term with key %1 not found.").arg(key);
        return;
    }
    QGuiApplication::clipboard()->setText((*model)->host->ipAddress);
}

void TermLogic::closeTerm(const QString &key) {
    std::shared_ptr<TermModel> model = state.find(key);
    if (!model) {
        qDebug().noquote() << QStringLiteral("Term with key %1 not found.").arg(key);
        return;
    }
    state.terms.remove(key);
    state.splitTerms.remove(key);
    // Everything the session owns goes with its tab: shell, SFTP, the SSH
    // chain, the serial port, forwards, the monitor tick and the recording.
    try {
        model->release();
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Error while closing term %1: %2").arg(key, QString::fromUtf8(e.what()));
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Error while closing term %1: unknown error").arg(key);
    }
    if (state.currentKey() == key && !state.terms.empty()) {
        state.currentKey.set(state.terms.keys().front());
    }
    if (state.currentSplitKey() == key && !state.splitTerms.empty()) {
        state.currentSplitKey.set(state.splitTerms.keys().front());
    }
    if (state.focusedPane() == PaneIndex::Split && state.splitTerms.empty()) {
        state.focusedPane.set(PaneIndex::Main);
    } else if (state.focusedPane() == PaneIndex::Main && state.terms.empty() && !state.splitTerms.empty()) {
        state.focusedPane.set(PaneIndex::Split);
    }
    qInfo().noquote() << "Closed term" << key;
}

void TermLogic::closeOtherTerms(const QString &key) {
    std::vector<QString> others;
    for (const auto &k : state.terms.keys()) {
        if (k != key) {
            others.push_back(k);
        }
    }
    for (const auto &k : others) {
        closeTerm(k);
    }
}

void TermLogic::switchToNextTerm() {
    const auto &keys = state.terms.keys();
    if (keys.empty()) {
        qDebug() << "No terms available to switch.";
        return;
    }
    const auto it = std::find(keys.begin(), keys.end(), state.currentKey());
    const auto p = it == keys.end() ? -1 : it - keys.begin();
    const auto n = static_cast<std::ptrdiff_t>(keys.size());
    state.currentKey.set(keys[static_cast<std::size_t>(p + 1 >= n ? 0 : p + 1)]);
}

void TermLogic::switchToPreviousTerm() {
    const auto &keys = state.terms.keys();
    if (keys.empty()) {
        qDebug() << "No terms available to switch.";
        return;
    }
    const auto it = std::find(keys.begin(), keys.end(), state.currentKey());
    const auto p = it == keys.end() ? 0 : it - keys.begin();
    const auto n = static_cast<std::ptrdiff_t>(keys.size());
    state.currentKey.set(keys[static_cast<std::size_t>(p <= 0 ? n - 1 : p - 1)]);
}

void TermLogic::openRight(int view) {
    state.panelTransitioning.set(true);
    QTimer::singleShot(panelTransitionMs, this, [this] { state.panelTransitioning.set(false); });

    if (view == state.rightPanelView()) {
        if (state.rightPanelWidth() == state.rightPanelFullWidth()) {
            state.rightPanelWidth.set(0);
        } else {
            state.rightPanelWidth.set(state.rightPanelFullWidth());
        }
    } else if (state.rightPanelWidth() != 0) {
        // Close, then open the other view once the panel is shut.
        state.rightPanelWidth.set(0);
        QTimer::singleShot(panelTransitionMs, this, [this, view] {
            state.rightPanelView.set(view);
            state.rightPanelWidth.set(state.rightPanelFullWidth());
        });
    } else {
        state.rightPanelView.set(view);
        state.rightPanelWidth.set(state.rightPanelFullWidth());
    }
}

QCoro::Task<> TermLogic::createShortcutsModel() {
    QPointer<TermLogic> self(this);
    auto load = configServiceLogic->loadConfig(QStringLiteral("shortcuts"));
    auto item = co_await std::move(load);
    if (!self) {
        co_return;
    }
    const QString text = item ? configText(item->value) : QString();
    if (item && !text.isEmpty()) {
        std::vector<ShortcutModel> loaded;
        try {
            loaded = ShortcutModel::upgradeStored(ShortcutModel::listFromJsonText(text));
        } catch (const std::exception &e) {
            // No shortcuts this run; the stored value is left for the user to repair.
            reportUncaughtError(QStringLiteral("The setting \"shortcuts\" could not be read: ") +
                                    QString::fromUtf8(e.what()),
                                currentStackTrace());
            co_return;
        }
        state.shortcuts.update(
            [&](std::vector<ShortcutModel> &list) { list.insert(list.end(), loaded.begin(), loaded.end()); });
        co_return;
    }
    const auto defaults = ShortcutModel::defaults();
    state.shortcuts.update(
        [&](std::vector<ShortcutModel> &list) { list.insert(list.end(), defaults.begin(), defaults.end()); });
    auto store = configServiceLogic->updateConfig(QStringLiteral("shortcuts"),
                                                  ShortcutModel::listToJsonText(state.shortcuts.items()));
    co_await std::move(store);
}

void TermLogic::updateShortcutModel(int index, ShortcutModel binding) {
    if (index < 0 || static_cast<std::size_t>(index) >= state.shortcuts.size()) {
        qDebug() << "No shortcut at" << index;
        return;
    }
    state.shortcuts.update(
        [&](std::vector<ShortcutModel> &list) { list[static_cast<std::size_t>(index)] = std::move(binding); });
    startDetached(configServiceLogic->updateConfig(QStringLiteral("shortcuts"),
                                                   ShortcutModel::listToJsonText(state.shortcuts.items())));
}

void TermLogic::showShortcutOverlayWidget() {
    if (_dependencies.showShortcutOverlay) {
        _dependencies.showShortcutOverlay(*this);
    }
}

void TermLogic::showNewFeatures() {
    if (_dependencies.showNewFeatures) {
        _dependencies.showNewFeatures();
    }
}

void TermLogic::bindPageShortcuts(ShortcutActions &actions) {
    using Session = std::shared_ptr<TermModel>;
    const QPointer<TermLogic> self(this);
    // Actions that finish at once, for the session of the pane whose key ran them.
    auto now = [self](std::function<void(TermLogic &, const Session &)> act) -> ShortcutActions::Handler {
        return [self, act = std::move(act)](Session session) -> QCoro::Task<> {
            if (self) {
                act(*self, session);
            }
            co_return;
        };
    };
    auto font = [self](double delta) -> ShortcutActions::Handler {
        return [self, delta](Session) -> QCoro::Task<> {
            if (self) {
                co_await self->changeFontSize(delta);
            }
        };
    };
    actions.bind(ShortcutAction::openHelp, now([](TermLogic &l, const Session &) { l.showShortcutOverlayWidget(); }));
    actions.bind(ShortcutAction::copySession, now([](TermLogic &l, const Session &s) {
                     if (s) {
                         l.createTerm(s->host, PaneIndex::Main);
                     }
                 }));
    actions.bind(ShortcutAction::nextSession, now([](TermLogic &l, const Session &) { l.switchToNextTerm(); }));
    actions.bind(ShortcutAction::previousSession, now([](TermLogic &l, const Session &) { l.switchToPreviousTerm(); }));
    actions.bind(ShortcutAction::closeSession, now([](TermLogic &l, const Session &s) {
                     if (s) {
                         l.closeTerm(s->termKey);
                     }
                 }));
    actions.bind(ShortcutAction::fontLarger, font(1));
    actions.bind(ShortcutAction::fontSmaller, font(-1));
}

QCoro::Task<std::optional<double>> TermLogic::changeFontSize(double delta) {
    QPointer<TermLogic> self(this);
    auto load = configServiceLogic->loadConfig(QStringLiteral("term_font_size"));
    auto item = co_await std::move(load);
    if (!self || !item) {
        co_return std::nullopt;
    }
    const auto current = configNumber(item->value);
    if (!current) {
        co_return std::nullopt;
    }
    // Stored as a whole number: the setting is of type "number".
    const double size = std::clamp(*current + delta, kMinFontSize, kMaxFontSize);
    state.fontSize.set(size);
    auto store =
        configServiceLogic->updateConfig(QStringLiteral("term_font_size"), static_cast<std::int64_t>(qRound(size)));
    co_await std::move(store);
    co_return size;
}

QString TermLogic::makeTermKey(const HostModel &host) {
    return QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("&&") + host.id + QLatin1Char('_') +
           host.username;
}

} // namespace tolvex
