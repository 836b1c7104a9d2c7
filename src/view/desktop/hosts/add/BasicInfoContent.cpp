#include "view/desktop/hosts/add/BasicInfoContent.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/logic/stores/certificate/CertificateServiceLogic.h"
#include "core/logic/stores/group/GroupServiceLogic.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/logic/pages/hosts/AddLogic.h"
#include "view/desktop/hosts/add/FormField.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>

#include <initializer_list>

namespace tolvex {

BasicInfoContent::BasicInfoContent(QWidget *parent) : QWidget(parent), _logic(Registry::put<AddLogic>()) {
    setObjectName(QStringLiteral("BasicInfoContent"));
    auto *groups = Registry::put<GroupServiceLogic>();
    Registry::put<HostServiceLogic>();
    auto *certificates = Registry::put<CertificateServiceLogic>();
    AddState &st = _logic->state;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *body = new QWidget;
    scroll->setWidget(body);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(10);
    layout->addWidget(tabTitle(QStringLiteral("基本信息"), body));

    _kind = new QComboBox(body);
    _kind->setObjectName(QStringLiteral("hostType"));
    _kind->addItem(QStringLiteral("SSH"), 0);
    _kind->addItem(QStringLiteral("串口"), 1);
    connect(_kind, &QComboBox::activated, this,
            [this](int i) { _logic->state.hostType.set(_kind->itemData(i).toInt()); });
    layout->addWidget(labelled(QStringLiteral("主机类型"), _kind, body));

    _group = new QComboBox(body);
    _group->setObjectName(QStringLiteral("group"));
    _group->setPlaceholderText(QStringLiteral("请选择分组"));
    connect(_group, &QComboBox::activated, this,
            [this](int i) { _logic->state.groupId.set(_group->itemData(i).toString()); });
    layout->addWidget(labelled(QStringLiteral("分组"), _group, body));

    auto row = [body](QWidget *wide, QWidget *narrow) {
        auto *w = new QWidget(body);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(wide, 3);
        h->addWidget(narrow, 1);
        return w;
    };
    auto *order = boundLine(st.order, QStringLiteral("0"), body, QStringLiteral("order"));
    order->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), order));
    order->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(
        row(labelled(QStringLiteral("名称"),
                     boundLine(st.name, QStringLiteral("我的服务器"), body, QStringLiteral("name")), body),
            labelled(QStringLiteral("排序"), order, body)));

    // SSH fields.
    _ssh = new QWidget(body);
    auto *ssh = new QVBoxLayout(_ssh);
    ssh->setContentsMargins(0, 0, 0, 0);
    ssh->setSpacing(10);
    ssh->addWidget(row(
        labelled(QStringLiteral("地址"),
                 boundLine(st.ipAddress, QStringLiteral("请输入主机地址"), _ssh, QStringLiteral("ipAddress")), _ssh),
        labelled(QStringLiteral("端口"), boundLine(st.port, QStringLiteral("22"), _ssh, QStringLiteral("port")),
                 _ssh)));
    auto *chipRow = new QHBoxLayout;
    chipRow->addWidget(new QLabel(QStringLiteral("验证方式: "), _ssh));
    const char *chipTitles[] = {"密码", "证书", "KeyBoard"};
    const AppColorScheme c = CustomAppTheme::currentColors();
    for (int i = 0; i < 3; ++i) {
        auto *chip = new QPushButton(QString::fromUtf8(chipTitles[i]), _ssh);
        chip->setObjectName(QStringLiteral("auth%1").arg(i));
        chip->setCheckable(true);
        chip->setStyleSheet(
            QStringLiteral(
                "QPushButton{border-radius:12px;padding:4px 12px;border:1px solid %1;background:transparent;color:%1;}"
                "QPushButton:checked{background:%1;color:%2;}")
                .arg(CustomAppTheme::css(c.primary), CustomAppTheme::css(c.onPrimary)));
        connect(chip, &QPushButton::clicked, this, [this, i] {
            _logic->state.connectionType.set(i);
            _sync(); // a tap on the selected chip keeps it selected
        });
        _chips[i] = chip;
        chipRow->addWidget(chip);
    }
    chipRow->addStretch();
    ssh->addLayout(chipRow);
    ssh->addWidget(labelled(QStringLiteral("登录用户"),
                            boundLine(st.username, QStringLiteral("root"), _ssh, QStringLiteral("username")), _ssh));
    auto *password = boundLine(st.password, QStringLiteral("请输入密码"), _ssh, QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    _passwordBox = labelled(QStringLiteral("登录密码"), password, _ssh);
    ssh->addWidget(_passwordBox);
    _certificate = new QComboBox(_ssh);
    _certificate->setObjectName(QStringLiteral("certificate"));
    _certificate->setPlaceholderText(QStringLiteral("请选择证书"));
    connect(_certificate, &QComboBox::activated, this,
            [this](int i) { _logic->state.certificateId.set(_certificate->itemData(i).toString()); });
    _certificateBox = labelled(QStringLiteral("证书"), _certificate, _ssh);
    ssh->addWidget(_certificateBox);
    layout->addWidget(_ssh);

    // Serial fields.
    _serial = new QWidget(body);
    auto *serial = new QVBoxLayout(_serial);
    serial->setContentsMargins(0, 0, 0, 0);
    auto *baud = boundLine(st.baudRate, QStringLiteral("如 115200"), _serial, QStringLiteral("baudRate"));
    baud->setInputMethodHints(Qt::ImhDigitsOnly);
    serial->addWidget(
        row(labelled(QStringLiteral("串口号"),
                     boundLine(st.comPort, QStringLiteral("如 COM3"), _serial, QStringLiteral("comPort")), _serial),
            labelled(QStringLiteral("波特率"), baud, _serial)));
    layout->addWidget(_serial);

    layout->addWidget(labelled(QStringLiteral("主机备注"),
                               boundText(st.remark, QStringLiteral("请输入备注"), 3, body, QStringLiteral("remark")),
                               body));
    layout->addStretch();

    groups->state->groups.watch(this, [this] { _fillGroups(); });
    certificates->state->certificates.watch(this, [this] { _fillCertificates(); });
    for (ObservableBase *o :
         std::initializer_list<ObservableBase *>{&st.hostType, &st.connectionType, &st.groupId, &st.certificateId}) {
        o->watch(this, [this] { _sync(); });
    }
    _fillGroups();
    _fillCertificates();
    _sync();
}

void BasicInfoContent::_fillGroups() {
    QSignalBlocker block(_group);
    _group->clear();
    _group->addItem(QStringLiteral("默认分组"), QStringLiteral("default"));
    for (const auto &g : Registry::put<GroupServiceLogic>()->state->groups) {
        _group->addItem(g->name, g->id);
    }
    _sync();
}

void BasicInfoContent::_fillCertificates() {
    QSignalBlocker block(_certificate);
    _certificate->clear();
    for (const auto &cert : Registry::put<CertificateServiceLogic>()->state->certificates) {
        _certificate->addItem(cert->name, cert->id);
    }
    _sync();
}

void BasicInfoContent::_sync() {
    const AddState &st = _logic->state;
    _kind->setCurrentIndex(st.hostType() == HostModel::Serial ? 1 : 0);
    _group->setCurrentIndex(_group->findData(st.groupId()));
    _certificate->setCurrentIndex(st.certificateId().isEmpty() ? -1 : _certificate->findData(st.certificateId()));
    _ssh->setVisible(st.hostType() == HostModel::Ssh);
    _serial->setVisible(st.hostType() == HostModel::Serial);
    for (int i = 0; i < 3; ++i) {
        _chips[i]->setChecked(st.connectionType() == i);
    }
    _passwordBox->setVisible(st.connectionType() == 0);
    _certificateBox->setVisible(st.connectionType() == 1);
}

} // namespace tolvex
