#include "view/desktop/term/PromptDialog.h"

#include "core/i18n/Messages.h"
#include "view/common/widget/NewDialog.h"
#include "view/common/TermViewIcons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvex {

namespace {

QIcon eyeIcon(bool hidden, const QWidget *w) {
    return QIcon(termViewIcon(hidden ? QStringLiteral("eye_off") : QStringLiteral("eye"), 18, QColor(0x88, 0x88, 0x88),
                              w->devicePixelRatioF()));
}

} // namespace

QColor PromptDialog::panelColor() {
    const QColor scaffold = QApplication::palette().color(QPalette::Window);
    return dialogPanelColor(scaffold, false, scaffold.lightnessF() < 0.5);
}

PromptDialog::PromptDialog(const KbdIntPrompt &prompt, QWidget *parent)
    : BlurPanelDialog(parent, panelColor(), 400, 0, kPadding) {
    setWindowTitle(prompt.text);
    setClosesOnOutsidePress(false);
    auto *body = new QWidget(this);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(prompt.text, this);
    QFont tf = title->font();
    tf.setPixelSize(16);
    tf.setBold(true);
    title->setFont(tf);
    title->setWordWrap(true);
    col->addWidget(title);
    auto *label = new QLabel(prompt.text, this);
    label->setWordWrap(true);
    col->addWidget(label);
    _field = new QLineEdit(this);
    _field->setPlaceholderText(prompt.text);
    // Hidden at first whatever the server's echo flag says.
    _field->setEchoMode(QLineEdit::Password);
    _field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    _eye = new QToolButton(this);
    _eye->setObjectName(QStringLiteral("eye"));
    _eye->setAutoRaise(true);
    _eye->setCursor(Qt::PointingHandCursor);
    _eye->setIcon(eyeIcon(true, this));
    connect(_eye, &QToolButton::clicked, this, &PromptDialog::toggleVisible);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->addWidget(_field, 1);
    fieldRow->addWidget(_eye);
    col->addLayout(fieldRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    _cancel = new QPushButton(Messages::tr(QStringLiteral("取消")), this);
    _ok = new QPushButton(Messages::tr(QStringLiteral("确定")), this);
    _ok->setDefault(true);
    buttons->addWidget(_cancel);
    buttons->addWidget(_ok);
    col->addLayout(buttons);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_ok, &QPushButton::clicked, this, &QDialog::accept);
    setContent(body);
}

bool PromptDialog::isHidden() const { return _field->echoMode() == QLineEdit::Password; }

void PromptDialog::toggleVisible() {
    const bool hide = !isHidden();
    _field->setEchoMode(hide ? QLineEdit::Password : QLineEdit::Normal);
    _eye->setIcon(eyeIcon(hide, this));
}

} // namespace tolvex
