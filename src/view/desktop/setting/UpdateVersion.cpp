#include "view/desktop/setting/UpdateVersion.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/logic/stores/active_status/ActiveStatusServiceLogic.h"
#include "core/logic/pages/configs/ConfigsLogic.h"
#include "view/common/widget/OverlayEntry.h"
#include "view/common/widget/OverlayService.h"
#include "view/common/widget/TopWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvex {

namespace {

void removeLastOverlay() {
    const auto entries = OverlayService::overlayEntries();
    if (!entries.isEmpty()) {
        OverlayService::removeOverlay(entries.last());
    }
}

QLabel *updateLabel(const QString &text, int pixels, qreal alpha) {
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, %1); font-size: %2px; background: transparent;")
                             .arg(int(alpha * 255))
                             .arg(pixels));
    return label;
}

} // namespace

UpdateVersion::UpdateVersion(QString installerPath, std::int64_t versNum, QString note, QString shownName,
                             QWidget *parent)
    : QWidget(parent), _installerPath(std::move(installerPath)), _versNum(versNum), _note(std::move(note)) {
    setObjectName(QStringLiteral("UpdateVersion"));
    _status = Registry::put<ActiveStatusServiceLogic>();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    layout->addWidget(updateLabel(QStringLiteral("发现新版本🎉"), 16, 1.0));
    layout->addWidget(updateLabel(QStringLiteral("本次更新内容如下:"), 14, 0.7));
    layout->addWidget(updateLabel(_note, 14, 0.7));
    if (!shownName.isEmpty()) {
        layout->addWidget(updateLabel(shownName, 12, 0.5));
    }
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto button = [buttons](const QString &text) {
        auto *b = new QPushButton(text);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none;"
                                        " padding: 6px; } QPushButton:hover { background: rgba(255,255,255,30);"
                                        " border-radius: 6px; }"));
        buttons->addWidget(b, 1);
        return b;
    };
    _cancel = button(QStringLiteral("取消"));
    _skip = button(QStringLiteral("跳过"));
    _install = button(QStringLiteral("安装"));
    layout->addLayout(buttons);
    connect(_cancel, &QPushButton::clicked, this, [] { removeLastOverlay(); });
    connect(_skip, &QPushButton::clicked, this, [this] { _skipBuild(); });
    connect(_install, &QPushButton::clicked, this, [this] { _installBuild(); });
}

void UpdateVersion::_skipBuild() {
    startDetached(_status->updateSkipVersion(_versNum));
    removeLastOverlay();
}

void UpdateVersion::_installBuild() {
    const QString path = _installerPath;
    removeLastOverlay();
    if (auto *logic = Registry::tryFind<ConfigsLogic>()) {
        logic->installUpdate(path);
    }
}

void UpdateVersion::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, QColor(0x1A, 0x1A, 0x1E));
}

UpdateVersion *showUpdateOverlay(const QString &installerPath, std::int64_t versNum, const QString &note,
                                 const QString &shownName) {
    auto *view = new UpdateVersion(installerPath, versNum, note, shownName);
    OverlayService::showOverlay(topWindow(), view);
    return view;
}

} // namespace tolvex
