#pragma once

#include "core/common/reactive/Observable.h"
#include "view/desktop/home/MainWindow.h"
#include "view/desktop/index/RoutePages.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace tolvex {

class HomePage;
class HomeServices;

// The root view: applies the application's look (following the theme), the
// locale and the translations, loads the font, background and opacity
// settings, and puts the home page into the window.
class MyApp : public QObject {
    Q_OBJECT
public:
    static constexpr int kThemeFadeMs = 200;

    struct Hooks {
        std::function<void()> buildHintIndex;     // the command-hint index from the built-in table
        std::function<void()> sendStartupRequest; // one GET "/download/18", answer ignored
    };

    MyApp(MainWindow *window, RoutePages pages, Hooks hooks, QObject *parent = nullptr);
    ~MyApp() override;

    MainWindow *window() const { return _window; }
    HomePage *homePage() const { return _home; }

    // The font family setting: "默认" stands for "Alibaba".
    Rx<QString> fontFamily{QStringLiteral("Alibaba")};

    // Applies the current look to the application object.
    void applyLook();

    // True once the start work deferred past the first frame (the hint
    // index, the start-up request) has run; startWorkRan() says when.
    bool hasRunStartWork() const { return _startWorkRan; }

signals:
    void startWorkRan();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadSettings();
    // Reads "font_family"; run at start and on every change of the settings.
    void loadFontFamily();
    void scheduleLook();
    void startFade();

    QPointer<MainWindow> _window;
    HomePage *_home = nullptr;
    HomeServices *_services = nullptr;
    bool _lookPending = false;
    bool _startWorkRan = false;
};

} // namespace tolvex
