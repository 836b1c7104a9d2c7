#include "view/common/widget/NewDialog.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/ColorUtil.h"
#include "view/common/widget/BlurPanelDialog.h"
#include "view/common/widget/TopWindow.h"

#include <QApplication>
#include <QPalette>

namespace tolvex {

namespace {
QColor scaffoldBackground() { return QApplication::palette().color(QPalette::Window); }

bool isDarkLook() { return scaffoldBackground().lightnessF() < 0.5; }

BlurPanelDialog *openPanel(bool translucent, int width, int height, int padding) {
    const QColor color = dialogPanelColor(scaffoldBackground(), translucent, isDarkLook());
    return new BlurPanelDialog(topWindow(), color, width, height, padding);
}
} // namespace

QColor dialogPanelColor(const QColor &scaffold, bool translucent, bool darkLook) {
    if (!translucent) {
        QColor opaque = scaffold;
        opaque.setAlphaF(1.0f);
        return opaque;
    }
    QColor c = adjustColorBrightness(scaffold, darkLook ? 1.5 : 0.85);
    c.setAlphaF(darkLook ? 0.5f : 0.65f);
    return c;
}

QDialog *showNewDialog(bool translucent, QWidget *content, int width, int height, int padding) {
    BlurPanelDialog *dialog = openPanel(translucent, width, height, padding);
    dialog->setContent(content);
    dialog->open();
    return dialog;
}

QDialog *showNewDialog(bool translucent, const std::function<QWidget *()> &makeContent, int width, int height,
                       int padding) {
    BlurPanelDialog *dialog = openPanel(translucent, width, height, padding);
    Registry &registry = Registry::instance();
    const Registry::ScopeId scope = registry.openScope();
    {
        ScopeGuard guard(scope);
        dialog->setContent(makeContent ? makeContent() : nullptr);
    }
    QObject::connect(dialog, &QDialog::finished, dialog, [scope] { Registry::instance().disposeScope(scope); });
    QObject::connect(dialog, &QObject::destroyed, [scope] { Registry::instance().disposeScope(scope); });
    dialog->open();
    return dialog;
}

} // namespace tolvex
