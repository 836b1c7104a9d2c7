// Renders the settings page in a dark and a light theme, with a window
// background image at 55 % transparency, and the update overlay, into PNG
// files (run under a display server, e.g. xvfb-run, from an empty folder: the
// data folder is made there). The service is a local fake.
#include "GuardedApplication.h"
#include "core/common/registry/Registry.h"
#include "core/common/theme/TermTheme.h"
#include "core/http/HttpService.h"
#include "core/logic/pages/configs/ConfigsLogic.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "support/FakeService.h"
#include "view/desktop/home/AppWiring.h"
#include "view/desktop/home/MyApp.h"
#include "view/desktop/home/Startup.h"
#include "view/desktop/setting/ConfigsPage.h"
#include "view/desktop/setting/UpdateVersion.h"

#include <QBuffer>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

using namespace tolvex;
using namespace tolvex::test;

namespace {

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The page is built from the stored settings after the route opens: a loaded
// machine takes seconds, so the shots wait for what they show.
bool settleUntil(const std::function<bool()> &ready, int limitMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

FakeAnswer picture(const QByteArray &type, const QByteArray &body) {
    FakeAnswer a;
    a.contentType = type;
    a.body = body;
    return a;
}

// A QR-like pattern: enough to show where the picture sits.
QByteArray qrPicture(int seed) {
    QImage image(150, 150, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 15; ++x) {
            if (((x * 7 + y * 13 + seed) * 31) % 5 < 2) {
                p.fillRect(x * 10, y * 10, 10, 10, Qt::black);
            }
        }
    }
    p.end();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

QByteArray logo(const char *fill, const char *letter) {
    return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48'>"
                      "<circle cx='24' cy='24' r='22' fill='") +
           fill + "'/><text x='24' y='32' font-size='22' text-anchor='middle' fill='white' font-family='sans-serif'>" +
           letter + "</text></svg>";
}

QString backgroundPicture(const QString &folder) {
    QImage image(1400, 900, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1400, 900);
    g.setColorAt(0, QColor(0xF5, 0x9E, 0x0B));
    g.setColorAt(0.5, QColor(0xDB, 0x27, 0x77));
    g.setColorAt(1, QColor(0x25, 0x63, 0xEB));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 90), 6));
    for (int i = -900; i < 1400; i += 60) {
        p.drawLine(i, 0, i + 900, 900);
    }
    p.end();
    const QString path = QDir(folder).filePath(QStringLiteral("background.png"));
    image.save(path);
    return path;
}

} // namespace

int main(int argc, char **argv) {
    GuardedApplication app(argc, argv);
    const QString outDir = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs")).absolutePath();
    QDir().mkpath(outDir);

    FakeService fake;
    if (!fake.start()) {
        return 1;
    }
    fake.useServiceDefaults();
    fake.answer("/user", FakeAnswer::envelope(nullptr, false));
    fake.answer("/versions/0", FakeAnswer::envelope(Json{{"versNum", 18}}));
    fake.answer("/qr1.png", picture("image/png", qrPicture(1)));
    fake.answer("/qr2.png", picture("image/png", qrPicture(4)));
    fake.answer("/groups_qrcode",
                FakeAnswer::envelope(Json::array({Json{{"id", 1},
                                                       {"name", "用户交流群"},
                                                       {"url", (fake.baseUrl() + "/qr1.png").toStdString()},
                                                       {"type", 1},
                                                       {"state", 1}},
                                                  Json{{"id", 2},
                                                       {"name", "开发者群"},
                                                       {"url", (fake.baseUrl() + "/qr2.png").toStdString()},
                                                       {"type", 1},
                                                       {"state", 1}}})));
    auto partner = [&](const char *name, const char *text, const char *dark, const char *light, const char *letter) {
        const QByteArray darkPath = QByteArray("/") + letter + "-dark.svg";
        const QByteArray lightPath = QByteArray("/") + letter + "-light.svg";
        fake.answer(darkPath, picture("image/svg+xml", logo(dark, letter)));
        fake.answer(lightPath, picture("image/svg+xml", logo(light, letter)));
        return Json{{"id", 1},
                    {"name", name},
                    {"description", text},
                    {"svgBlack", (fake.baseUrl() + QString::fromLatin1(darkPath)).toStdString()},
                    {"svgWhite", (fake.baseUrl() + QString::fromLatin1(lightPath)).toStdString()},
                    {"url", "https://partner.example"},
                    {"state", 1}};
    };
    fake.answer("/friends",
                FakeAnswer::envelope(Json::array({partner("云主机伙伴", "稳定的云服务器", "#60A5FA", "#1D4ED8", "Y"),
                                                  partner("监控伙伴", "开源监控方案", "#34D399", "#047857", "J")})));
    qputenv(HttpService::kBaseUrlVariable, fake.baseUrl().toUtf8());

    StartupHooks hooks = applicationStartupHooks(&app);
    hooks.sendStartupRequest = nullptr;
    MyApp *root = QCoro::waitFor(runStartup(std::move(hooks)));
    QWidget *window = root->window();
    window->resize(1280, 860);
    Registry::find<MenuLogic>()->selectMenu(QStringLiteral("setting"));
    Registry::find<IndexLogic>()->navigate(QStringLiteral("/setting"));
    const bool shown = settleUntil([window] {
        auto *page = window->findChild<ConfigsPage *>();
        auto *logic = Registry::tryFind<ConfigsLogic>();
        return page && page->isVisible() && page->row(QStringLiteral("select_copy")) && logic &&
               !logic->state.qrCodes.empty() && !logic->state.friends.empty();
    });
    if (!shown) {
        qWarning("the settings page did not fill in time");
        return 1;
    }
    settle(1500);

    auto shoot = [&](const QString &theme, const QString &file) {
        TermTheme::currentThemeName().set(theme);
        settle(1200);
        // A stored change rebuilds the page: shoot once it stands again with the theme marked.
        settleUntil([window, theme] {
            auto *page = window->findChild<ConfigsPage *>();
            if (!page || !page->isVisible() || !page->row(QStringLiteral("select_copy"))) {
                return false;
            }
            for (ThemeTile *tile : page->themeTiles()) {
                if (tile->name() == theme) {
                    return tile->isCurrent() && tile->isVisible();
                }
            }
            return false;
        });
        settle(800);
        window->grab().save(QDir(outDir).filePath(file));
    };
    shoot(QStringLiteral("One Dark"), QStringLiteral("settings-dark.png"));
    shoot(QStringLiteral("Nord Light"), QStringLiteral("settings-light.png"));

    auto *logic = Registry::find<ConfigsLogic>();
    // The theme first: a change of theme puts back opaque backgrounds.
    shoot(QStringLiteral("One Dark"), QStringLiteral("settings-dark.png"));
    QCoro::waitFor(logic->setBackGroundImage(backgroundPicture(QDir::currentPath())));
    QCoro::waitFor(logic->setBackGroundOpa(55));
    shoot(QStringLiteral("One Dark"), QStringLiteral("settings-background-55.png"));
    QCoro::waitFor(logic->setBackGroundImage(QString()));
    QCoro::waitFor(logic->setBackGroundOpa(0));

    showUpdateOverlay(QDir::current().filePath(QStringLiteral("tolvex-update.exe")), 19,
                      QStringLiteral("1. 设置页：主题、背景图与透明度\n2. 更新安装包先校验签名再运行\n3. 修复若干问题"),
                      QStringLiteral("TolvexPro-2.2.0-setup.exe"));
    shoot(QStringLiteral("One Dark"), QStringLiteral("update-overlay.png"));
    delete root;
    return 0;
}
