#include "view/desktop/home/MyApp.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/AppGlobals.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/theme/ThemeColorController.h"
#include "core/common/util/StartupTrace.h"
#include "core/common/util/Task.h"
#include "core/logic/stores/config/ConfigState.h"
#include "core/i18n/Messages.h"
#include "view/desktop/home/FirstFrame.h"
#include "view/desktop/home/HomePage.h"
#include "view/desktop/home/HomeServices.h"
#include "view/desktop/home/MainWindow.h"
#include "view/desktop/home/QtTranslations.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QLocale>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>

namespace tolvex {

MyApp::MyApp(MainWindow *window, RoutePages pages, Hooks hooks, QObject *parent) : QObject(parent), _window(window) {
    _services = &HomeServices::current();
    Registry::put<ThemeColorController>();

    Messages::setLocale(Messages::kChinese);
    Messages::setFallbackLocale(Messages::kEnglish);
    QtTranslations::install(Messages::currentLocale());

    // The settings are read now, from the box the theme step opened, so the
    // first frame already has their look; the hint index and the request are
    // not needed for it and run, in that order, once it is on screen.
    loadSettings();
    startupMark("settings-started");
    FirstFrame::then(window, this, [this, hooks = std::move(hooks)] {
        if (hooks.buildHintIndex) {
            hooks.buildHintIndex();
        }
        startupMark("hint-index");
        if (hooks.sendStartupRequest) {
            hooks.sendStartupRequest();
        }
        startupMark("start-work");
        _startWorkRan = true;
        emit startWorkRan();
    });

    if (auto *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
    }
    CustomAppTheme::watch(this, [this] { scheduleLook(); });
    fontFamily.watch(this, [this] { scheduleLook(); });
    applyLook();
    startupMark("look");
    qApp->installEventFilter(this);

    // Built inside the window: moving a finished tree under a new parent
    // restyles every widget in it again under the application's style sheet.
    _home = new HomePage(std::move(pages), _window);
    startupMark("home-page");
    if (_window) {
        _window->setWindowTitle(QStringLiteral("Tolvex-Pro"));
        _window->setContent(_home);
    }
}

MyApp::~MyApp() {
    if (_window) {
        delete _window.data();
    }
}

void MyApp::loadSettings() {
    // Started together, none waited for.
    loadFontFamily();
    // The settings page changes the font while the application runs.
    if (auto *settings = Registry::tryFind<ConfigState>()) {
        settings->configs.watch(this, [this] { loadFontFamily(); });
    }
    startDetached([](HomeServices *services) -> QCoro::Task<> {
        const auto v = co_await services->loadSetting(QStringLiteral("background_image"));
        if (v) {
            backGroundImg().set(v->toString());
        }
    }(_services));
    startDetached([](HomeServices *services) -> QCoro::Task<> {
        const auto v = co_await services->loadSetting(QStringLiteral("background_opa"));
        if (v) {
            bool ok = false;
            const int percent = qRound(v->toDouble(&ok));
            if (ok) {
                backGroundOpa().set(percent);
                if (auto *theme = Registry::tryFind<ThemeColorController>()) {
                    theme->updateBackgroundOpacityPercent(percent);
                }
            }
        }
    }(_services));
}

void MyApp::loadFontFamily() {
    startDetached([](QPointer<MyApp> self, HomeServices *services) -> QCoro::Task<> {
        const auto v = co_await services->loadSetting(QStringLiteral("font_family"));
        if (self && v) {
            const QString family = v->toString().trimmed();
            self->fontFamily.set(family.isEmpty() || family == QStringLiteral("默认") ? CustomAppTheme::kFontFamily
                                                                                      : family);
        }
    }(this, _services));
}

void MyApp::scheduleLook() {
    // One theme change touches several observables: fade and restyle once.
    if (_lookPending) {
        return;
    }
    _lookPending = true;
    startFade();
    QTimer::singleShot(0, this, [this] {
        _lookPending = false;
        applyLook();
    });
}

void MyApp::startFade() {
    if (!_window || !_window->isVisible() || !_window->screen()) {
        return;
    }
    // What is on screen now is still the old look; it fades out over the new one.
    const QPixmap shot = _window->screen()->grabWindow(_window->winId());
    if (shot.isNull()) {
        return;
    }
    auto *snapshot = new QLabel(_window);
    snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
    snapshot->setScaledContents(true);
    snapshot->setPixmap(shot);
    snapshot->setGeometry(_window->rect());
    auto *fade = new QGraphicsOpacityEffect(snapshot);
    snapshot->setGraphicsEffect(fade);
    snapshot->show();
    snapshot->raise();
    auto *anim = new QPropertyAnimation(fade, "opacity", snapshot);
    anim->setDuration(kThemeFadeMs);
    anim->setStartValue(1.0);
    anim->setEndValue(0.0);
    connect(anim, &QPropertyAnimation::finished, snapshot, &QObject::deleteLater);
    anim->start();
}

void MyApp::applyLook() {
    const AppLook look = CustomAppTheme::current(fontFamily.value());
    QApplication::setPalette(look.palette);
    QApplication::setFont(look.font);
    qApp->setStyleSheet(look.styleSheet);
}

bool MyApp::eventFilter(QObject *watched, QEvent *event) {
    if (watched == qApp && event->type() == QEvent::LocaleChange) {
        Messages::setLocale(QLocale::system().name());
        QtTranslations::install(Messages::currentLocale());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tolvex
