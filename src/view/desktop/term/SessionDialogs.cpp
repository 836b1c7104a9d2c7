#include "view/desktop/term/SessionDialogs.h"

#include "core/common/util/OneShot.h"
#include "core/i18n/Messages.h"
#include "session/term/TermModel.h"
#include "view/common/widget/AwaitDialog.h"
#include "view/common/widget/NewDialog.h"
#include "view/common/widget/TopWindow.h"
#include "view/common/TermViewIcons.h"

#include <QApplication>
#include <QDebug>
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

QString statusTitle(HostKeyStatus status) {
    return status == HostKeyStatus::Changed ? Messages::tr(QStringLiteral("主机密钥已变更"))
                                            : Messages::tr(QStringLiteral("未知的主机密钥"));
}

QColor promptPanelColor() {
    const QColor scaffold = QApplication::palette().color(QPalette::Window);
    return dialogPanelColor(scaffold, false, scaffold.lightnessF() < 0.5);
}

constexpr int kPromptPadding = 20;

} // namespace

PromptDialog::PromptDialog(const KbdIntPrompt &prompt, QWidget *parent)
    : BlurPanelDialog(parent, promptPanelColor(), 400, 0, kPromptPadding) {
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

HostKeyDialog::HostKeyDialog(const HostKeyQuestion &q, QWidget *parent)
    : BlurPanelDialog(parent, promptPanelColor(), 520, 0, kPromptPadding) {
    setWindowTitle(statusTitle(q.status));
    setClosesOnOutsidePress(false);
    auto *body = new QWidget(this);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(statusTitle(q.status), this);
    QFont tf = title->font();
    tf.setPixelSize(16);
    tf.setBold(true);
    title->setFont(tf);
    col->addWidget(title);
    if (q.status == HostKeyStatus::Changed) {
        auto *warning = new QLabel(
            Messages::tr(QStringLiteral("警告：该主机出示的密钥与已保存的密钥不一致！这可能是有人在窃听连接（中间人攻击），"
                                        "也可能是服务器重新生成了密钥。除非确认服务器密钥已更换，否则请拒绝连接。")),
            this);
        warning->setObjectName(QStringLiteral("warning"));
        warning->setWordWrap(true);
        warning->setStyleSheet(QStringLiteral("color: #E5484D; font-weight: bold;"));
        col->addWidget(warning);
    } else {
        auto *info = new QLabel(Messages::tr(QStringLiteral("首次连接该主机，请核对主机密钥指纹后再决定是否信任。")), this);
        info->setWordWrap(true);
        col->addWidget(info);
    }
    _details = new QLabel(this);
    _details->setObjectName(QStringLiteral("details"));
    _details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _details->setWordWrap(true);
    QString details = Messages::tr(QStringLiteral("主机")) + QStringLiteral(": ") + q.host + QLatin1Char(':') +
                      QString::number(q.port) + QLatin1Char('\n') + Messages::tr(QStringLiteral("密钥类型")) +
                      QStringLiteral(": ") + q.key.type + QLatin1Char('\n') + Messages::tr(QStringLiteral("指纹")) +
                      QStringLiteral(": ") + q.key.fingerprint;
    if (q.status == HostKeyStatus::Changed) {
        details += QLatin1Char('\n') + Messages::tr(QStringLiteral("已保存的指纹")) + QStringLiteral(": ") +
                   q.storedFingerprint;
    }
    _details->setText(details);
    QFont mono = _details->font();
    mono.setFamilies({QStringLiteral("monospace")});
    _details->setFont(mono);
    col->addWidget(_details);
    auto *buttons = new QHBoxLayout;
    _refuse = new QPushButton(Messages::tr(QStringLiteral("拒绝")), this);
    _once = new QPushButton(Messages::tr(QStringLiteral("仅本次接受")), this);
    _store = new QPushButton(Messages::tr(QStringLiteral("接受并保存")), this);
    // Refusing is what Enter and closing do.
    _refuse->setDefault(true);
    _refuse->setAutoDefault(true);
    _once->setAutoDefault(false);
    _store->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(_refuse);
    buttons->addWidget(_once);
    buttons->addWidget(_store);
    col->addLayout(buttons);
    connect(_refuse, &QPushButton::clicked, this, [this] { _decide(HostKeyDecision::Refuse); });
    connect(_once, &QPushButton::clicked, this, [this] { _decide(HostKeyDecision::AcceptOnce); });
    connect(_store, &QPushButton::clicked, this, [this] { _decide(HostKeyDecision::AcceptAndStore); });
    setContent(body);
    _refuse->setFocus();
}

QString HostKeyDialog::detailsText() const { return _details->text(); }

void HostKeyDialog::_decide(HostKeyDecision decision) {
    _decision = decision;
    if (decision == HostKeyDecision::Refuse) {
        reject();
    } else {
        accept();
    }
}

void installSessionPrompts() {
    SessionPrompts &prompts = SessionPrompts::instance();
    prompts.askPrompt = [](KbdIntPrompt prompt) -> QCoro::Task<std::optional<QString>> {
        qDebug() << "prompt:" << prompt.text << "echo:" << prompt.echo;
        auto *dialog = new PromptDialog(prompt, topWindow());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto wait = awaitDialog<std::optional<QString>>(dialog, [](QDialog *d, int result) -> std::optional<QString> {
            if (result != QDialog::Accepted) {
                return std::nullopt;
            }
            return static_cast<PromptDialog *>(d)->field()->text();
        });
        std::optional<QString> answer = co_await std::move(wait);
        co_return answer;
    };
    prompts.verifyHostKey = [](HostKeyQuestion question) -> QCoro::Task<HostKeyDecision> {
        auto *dialog = new HostKeyDialog(question, topWindow());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto wait = awaitDialog<HostKeyDecision>(dialog, [](QDialog *d, int result) {
            return result == QDialog::Accepted ? static_cast<HostKeyDialog *>(d)->decision() : HostKeyDecision::Refuse;
        });
        const HostKeyDecision decision = co_await std::move(wait);
        co_return decision;
    };
}

} // namespace tolvex
