#include "view/desktop/term/HostKeyDialog.h"

#include "core/i18n/Messages.h"
#include "view/desktop/term/PromptDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvex {

namespace {

QString hostKeyStatusTitle(HostKeyStatus status) {
    return status == HostKeyStatus::Changed ? Messages::tr(QStringLiteral("主机密钥已变更"))
                                            : Messages::tr(QStringLiteral("未知的主机密钥"));
}

} // namespace

HostKeyDialog::HostKeyDialog(const HostKeyQuestion &q, QWidget *parent)
    : BlurPanelDialog(parent, PromptDialog::panelColor(), 520, 0, PromptDialog::kPadding) {
    setWindowTitle(hostKeyStatusTitle(q.status));
    setClosesOnOutsidePress(false);
    auto *body = new QWidget(this);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(hostKeyStatusTitle(q.status), this);
    QFont tf = title->font();
    tf.setPixelSize(16);
    tf.setBold(true);
    title->setFont(tf);
    col->addWidget(title);
    if (q.status == HostKeyStatus::Changed) {
        auto *warning =
            new QLabel(Messages::tr(QStringLiteral(
                           "警告：该主机出示的密钥与已保存的密钥不一致！这可能是有人在窃听连接（中间人攻击），"
                           "也可能是服务器重新生成了密钥。除非确认服务器密钥已更换，否则请拒绝连接。")),
                       this);
        warning->setObjectName(QStringLiteral("warning"));
        warning->setWordWrap(true);
        warning->setStyleSheet(QStringLiteral("color: #E5484D; font-weight: bold;"));
        col->addWidget(warning);
    } else {
        auto *info =
            new QLabel(Messages::tr(QStringLiteral("首次连接该主机，请核对主机密钥指纹后再决定是否信任。")), this);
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

} // namespace tolvex
