#include "view/desktop/term/TermClickMenu.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/i18n/Messages.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tolvex {

TermClickMenu::TermClickMenu(const QString &text, Actions actions, QWidget *parent) : QMenu(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    QColor bg = CustomAppTheme::currentColors().scaffoldBackground;
    bg.setAlphaF(0.8);
    setStyleSheet(QStringLiteral("QMenu { background: %1; border-radius: 8px; padding: 4px; }"
                                 "QMenu::item { padding: 6px 24px; border-radius: 4px; }"
                                 "QMenu::item:selected { background: rgba(43, 100, 246, 0.25); }")
                      .arg(CustomAppTheme::css(bg)));
    addAction(Messages::tr(QStringLiteral("复制")), this, [text] { QGuiApplication::clipboard()->setText(text); });
    addAction(Messages::tr(QStringLiteral("粘贴")), this, [paste = actions.paste] { paste(); });
    addAction(Messages::tr(QStringLiteral("全选")), this, [selectAll = actions.selectAll] { selectAll(); });
    addAction(Messages::tr(QStringLiteral("问问小T助手")), this, [ask = actions.ask, text] { ask(text); });
}

} // namespace tolvex
