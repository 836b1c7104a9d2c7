#include "view/desktop/setting/ConfigsPage.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/AppGlobals.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/theme/TermTheme.h"
#include "core/common/theme/ThemeColorController.h"
#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "core/i18n/Messages.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/logic/pages/configs/ConfigsLogic.h"
#include "core/logic/stores/highlight/HighlightServiceLogic.h"
#include "core/logic/stores/user/UserServiceLogic.h"
#include "core/model/config_models/ConfigValues.h"
#include "session/termpage/TermLogic.h"
#include "view/common/RemotePicture.h"
#include "view/common/widget/FlowLayout.h"
#include "view/common/widget/ToggleSwitch.h"
#include "view/desktop/setting/HighlightSettingsPage.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace tolvex {

namespace {

constexpr int kQrSize = 150;
constexpr int kLogoSize = 48;

QLabel *configsCardTitle(const QString &text) {
    auto *label = new QLabel(text);
    QFont f = label->font();
    f.setBold(true);
    f.setPixelSize(18);
    label->setFont(f);
    return label;
}

QLabel *configsSubtitle(const QString &text) {
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    QColor c = CustomAppTheme::currentColors().onSurface;
    c.setAlphaF(0.6F);
    pal.setColor(QPalette::WindowText, c);
    label->setPalette(pal);
    return label;
}

// A titled row: title over subtitle on the left, a control on the right.
QWidget *configsRow(const QString &title, QLabel *subtitle, QWidget *trailing, QLabel **titleOut = nullptr) {
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 6);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *t = new QLabel(title);
    t->setTextFormat(Qt::PlainText);
    texts->addWidget(t);
    if (subtitle) {
        texts->addWidget(subtitle);
    }
    h->addLayout(texts, 1);
    if (trailing) {
        h->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    if (titleOut) {
        *titleOut = t;
    }
    return row;
}

QToolButton *configsIconButton(const QString &glyph, const QString &tip) {
    auto *b = new QToolButton;
    b->setText(glyph);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QString configSubtitle(const ConfigItem &item) {
    if (item.type == QLatin1String("switch")) {
        return configFlag(item.value) == true ? QStringLiteral("开启") : QStringLiteral("关闭");
    }
    if (item.type == QLatin1String("number")) {
        return QStringLiteral("当前值: ") + configText(item.value);
    }
    if (item.type == QLatin1String("text")) {
        if (item.name == QLatin1String("font_family") || item.name == QLatin1String("font_family_term")) {
            return QStringLiteral("可修改为本机已安装字体的名称,当前字体:") + configText(item.value);
        }
        return configText(item.value);
    }
    if (item.type == QLatin1String("option")) {
        if (!item.options) {
            return QStringLiteral("未设置");
        }
        const auto id = configInteger(item.value);
        for (const auto &o : *item.options) {
            if (id && o.id == *id) {
                return Messages::tr(o.tips);
            }
        }
        return {};
    }
    return QStringLiteral("未知配置类型");
}

// The clickable logo of a partner.
class PartnerLogo : public QLabel {
public:
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) {
            onClick();
        }
    }
};

} // namespace

// ---- SettingEditDialog ----------------------------------------------------------

SettingEditDialog::SettingEditDialog(const QString &tips, const QString &current, bool numeric, QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("修改 ") + tips);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(windowTitle()));
    auto *label = new QLabel(QStringLiteral("请输入新值"));
    layout->addWidget(label);
    _field = new QLineEdit(current);
    if (numeric) {
        _field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    }
    label->setBuddy(_field);
    layout->addWidget(_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _cancel = new QPushButton(QStringLiteral("取消"));
    _confirm = new QPushButton(QStringLiteral("确定"));
    _confirm->setDefault(true);
    buttons->addWidget(_cancel);
    buttons->addWidget(_confirm);
    layout->addLayout(buttons);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_confirm, &QPushButton::clicked, this, &QDialog::accept);
    resize(360, sizeHint().height());
}

// ---- ThemeTile ------------------------------------------------------------------

ThemeTile::ThemeTile(QString name, QWidget *parent)
    : QWidget(parent), _name(std::move(name)), _change(new QVariantAnimation(this)) {
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setToolTip(_name);
    _emphasis = isCurrent() ? 1 : 0;
    _change->setDuration(kChangeMs);
    _change->setEasingCurve(QEasingCurve::InOutQuad);
    connect(_change, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _emphasis = v.toReal();
        update();
    });
    TermTheme::currentThemeName().watch(this, [this] {
        const qreal target = isCurrent() ? 1 : 0;
        if ((_change->state() == QAbstractAnimation::Running ? _change->endValue().toReal() : _emphasis) == target) {
            return;
        }
        _change->stop();
        _change->setStartValue(_emphasis);
        _change->setEndValue(target);
        _change->start();
    });
}

bool ThemeTile::isCurrent() const { return TermTheme::currentThemeName().value() == _name; }

void ThemeTile::paintEvent(QPaintEvent *) {
    const TerminalTheme theme = TermTheme::getThemeByName(_name).value_or(TerminalTheme::fallback());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    if (_emphasis > 0) {
        // The soft shadow under the current tile.
        QPainterPath shadow;
        shadow.addRoundedRect(box.translated(0, 1.5), 8, 8);
        p.fillPath(shadow, QColor(0, 0, 0, int(50 * _emphasis)));
    }
    p.fillPath(shape, theme.background);
    if (_emphasis > 0) {
        QColor accent(0x2B, 0x64, 0xF6);
        accent.setAlphaF(float(_emphasis));
        p.setPen(QPen(accent, 2));
        p.drawPath(shape);
    }
    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(theme.foreground);
    const QRectF textRect = box.adjusted(8, 6, -8, -box.height() / 2);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(_name, Qt::ElideRight, int(textRect.width())));
    qreal x = box.left() + 8;
    for (const QColor &c : {theme.background, theme.foreground, theme.cursor}) {
        p.setPen(QPen(theme.foreground, 0.5));
        p.setBrush(c);
        p.drawRoundedRect(QRectF(x, box.bottom() - 22, 14, 14), 3, 3);
        x += 20;
    }
}

void ThemeTile::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit chosen(_name);
    }
}

// ---- ConfigsPage ------------------------------------------------------------------

ConfigsPage::ImagePicker ConfigsPage::fileDialogPicker() {
    return [](QWidget *parent) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("选择背景图"), QString(),
                                            QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
    };
}

ConfigsPage::ConfigsPage(QWidget *parent) : ConfigsPage(fileDialogPicker(), parent) {}

ConfigsPage::ConfigsPage(ImagePicker pickImage, QWidget *parent) : QWidget(parent), _pickImage(std::move(pickImage)) {
    setObjectName(QStringLiteral("ConfigsPage"));
    _configService = Registry::put<ConfigServiceLogic>();
    _highlightService = Registry::put<HighlightServiceLogic>();
    _userService = Registry::put<UserServiceLogic>();
    {
        // The controller outlives the page: its update check runs from start to end.
        ScopeGuard runLong(Registry::kNoScope);
        _logic = Registry::put<ConfigsLogic>();
    }
    _theme = Registry::put<ThemeColorController>();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    _cards = new QVBoxLayout(content);
    _cards->setContentsMargins(24, 30, 24, 24);
    _cards->setSpacing(16);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    auto queue = [this] {
        if (_rebuildQueued) {
            return;
        }
        _rebuildQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { _rebuild(); }, Qt::QueuedConnection);
    };
    _configService->state->configs.watch(this, queue);
    _configService->state->appVersion.watch(this, queue);
    _logic->state.qrCodes.watch(this, queue);
    _logic->state.friends.watch(this, queue);
    _theme->isDark.watch(this, queue);
    // The slider is not rebuilt while it is dragged: only its labels follow.
    backGroundOpa().watch(this, [this] { _updateBackgroundLabels(); });

    _rebuild();
    startDetached(_logic->getQRCodes());
    startDetached(_logic->getFriendsLogo());
}

QStringList ConfigsPage::cardTitles() const { return _cardTitles; }

const ConfigsPage::SettingRow *ConfigsPage::row(const QString &name) const {
    for (const auto &r : _rows) {
        if (r.name == name) {
            return &r;
        }
    }
    return nullptr;
}

void ConfigsPage::_rebuild() {
    _rebuildQueued = false;
    while (QLayoutItem *item = _cards->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _cardTitles.clear();
    _rows.clear();
    _tiles.clear();
    _partners.clear();
    _qrs.clear();
    _buildSettingCards(_cards);
    _cards->addWidget(_themeCard());
    _cards->addWidget(_highlightCard());
    _cards->addWidget(_backgroundCard());
    _cards->addWidget(_qrCard());
    _cards->addWidget(_partnersCard());
    _cards->addWidget(_versionCard());
    _cards->addStretch(1);
}

QWidget *ConfigsPage::_card(const QString &title, QWidget *content) {
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("configsCard"));
    const AppColorScheme c = CustomAppTheme::currentColors();
    QColor fill = c.onSurface;
    fill.setAlphaF(0.05F);
    card->setStyleSheet(
        QStringLiteral("QFrame#configsCard { background: %1; border-radius: 10px; }").arg(CustomAppTheme::css(fill)));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(16, 12, 16, 12);
    v->addWidget(configsCardTitle(title));
    v->addWidget(content);
    _cardTitles << title;
    return card;
}

void ConfigsPage::_buildSettingCards(QVBoxLayout *into) {
    // Groups in the order of their first setting, settings in list order.
    std::vector<std::pair<QString, std::vector<std::shared_ptr<ConfigItem>>>> groups;
    for (const auto &item : _configService->state->configs.items()) {
        if (item->group == QStringLiteral("杂项")) {
            continue;
        }
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == item->group; });
        if (it == groups.end()) {
            groups.emplace_back(item->group, std::vector<std::shared_ptr<ConfigItem>>{});
            it = groups.end() - 1;
        }
        it->second.push_back(item);
    }
    for (const auto &[group, items] : groups) {
        auto *content = new QWidget;
        auto *v = new QVBoxLayout(content);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        for (const auto &item : items) {
            v->addWidget(_settingRow(item));
        }
        into->addWidget(_card(Messages::tr(group), content));
    }
}

QWidget *ConfigsPage::_settingRow(const std::shared_ptr<ConfigItem> &item) {
    SettingRow r;
    r.name = item->name;
    r.type = item->type;
    r.subtitle = configsSubtitle(configSubtitle(*item));
    QWidget *trailing = nullptr;
    const QString name = item->name;
    if (item->type == QLatin1String("switch")) {
        r.toggle = new ToggleSwitch;
        r.toggle->setChecked(configFlag(item->value) == true);
        connect(r.toggle, &ToggleSwitch::toggled, this,
                [this, name](bool on) { startDetached(_configService->updateConfig(name, on)); });
        trailing = r.toggle;
    } else if (item->type == QLatin1String("number") || item->type == QLatin1String("text")) {
        r.edit = configsIconButton(QStringLiteral("✎"), QStringLiteral("修改"));
        connect(r.edit, &QToolButton::clicked, this, [this, name] { openEditDialog(name); });
        trailing = r.edit;
    } else if (item->type == QLatin1String("option")) {
        r.options = new QComboBox;
        int current = -1;
        const auto id = configInteger(item->value);
        for (const auto &o : item->options.value_or(std::vector<ConfigOption>{})) {
            if (id && o.id == *id) {
                current = r.options->count();
            }
            r.options->addItem(Messages::tr(o.name), QVariant::fromValue<qlonglong>(o.id));
        }
        r.options->setCurrentIndex(current);
        connect(r.options, &QComboBox::activated, this, [this, name, box = r.options](int index) {
            startDetached(_configService->updateConfig(name, std::int64_t(box->itemData(index).toLongLong())));
        });
        trailing = r.options;
    }
    QWidget *row = configsRow(Messages::tr(item->tips), r.subtitle, trailing, &r.title);
    row->setObjectName(QStringLiteral("setting_") + item->name);
    _rows.push_back(r);
    return row;
}

std::pair<std::int64_t, std::int64_t> ConfigsPage::numberRange(const QString &name) {
    if (name == QLatin1String("term_font_size")) {
        // The terminal view clamps to the same range.
        return {std::int64_t(TermLogic::kMinFontSize), std::int64_t(TermLogic::kMaxFontSize)};
    }
    if (name == QLatin1String("background_opa")) {
        return {0, 100};
    }
    return {0, std::numeric_limits<std::int32_t>::max()};
}

std::optional<std::int64_t> ConfigsPage::readWholeNumber(const QString &text,
                                                         std::pair<std::int64_t, std::int64_t> range) {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok || n < range.first || n > range.second) {
        return std::nullopt;
    }
    return std::int64_t(n);
}

SettingEditDialog *ConfigsPage::openEditDialog(const QString &name) {
    const auto item = _configService->storedConfig(name);
    if (!item) {
        return nullptr;
    }
    const bool numeric = item->type == QLatin1String("number");
    auto *dialog = new SettingEditDialog(Messages::tr(item->tips), configText(item->value), numeric, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ConfigsPage> self(this);
    connect(dialog, &QDialog::accepted, this, [self, dialog, name] {
        if (self) {
            startDetached(self->applyEdit(name, dialog->field()->text()));
        }
    });
    dialog->open();
    return dialog;
}

QCoro::Task<> ConfigsPage::applyEdit(QString name, QString text) {
    const auto item = _configService->storedConfig(name);
    if (!item) {
        co_return;
    }
    if (item->type == QLatin1String("number")) {
        const auto range = numberRange(name);
        const auto n = readWholeNumber(text, range);
        if (!n) {
            showToastFlat(QStringLiteral("未修改"),
                          QStringLiteral("请输入 %1 到 %2 之间的整数").arg(range.first).arg(range.second),
                          ToastKind::warning);
            co_return;
        }
        co_await _configService->updateConfig(name, *n);
    } else {
        // Stored as typed: a font name may need its spaces.
        co_await _configService->updateConfig(name, text);
    }
}

void ConfigsPage::chooseTheme(const QString &name) {
    TermTheme::currentThemeName().set(name);
    startDetached(_configService->updateConfig(QStringLiteral("term_theme"), name));
}

void ConfigsPage::openPartner(const QString &url) { _logic->openLink(url); }

QWidget *ConfigsPage::_themeCard() {
    auto *content = new QWidget;
    auto *flow = new FlowLayout(content, 12);
    for (const auto &[name, theme] : TermTheme::getAllThemes()) {
        auto *tile = new ThemeTile(name);
        connect(tile, &ThemeTile::chosen, this, [this](const QString &n) { chooseTheme(n); });
        flow->addWidget(tile);
        _tiles.push_back(tile);
    }
    return _card(QStringLiteral("UI & 终端主题"), content);
}

QWidget *ConfigsPage::_highlightCard() {
    _highlight = configsIconButton(QStringLiteral("✎"), QStringLiteral("自定义高亮"));
    connect(_highlight, &QToolButton::clicked, this, [] { showHighlightSettings(750); });
    return _card(
        QStringLiteral("自定义高亮"),
        configsRow(QStringLiteral("自定义高亮"), configsSubtitle(QStringLiteral("用于设置终端的高亮")), _highlight));
}

QWidget *ConfigsPage::_backgroundCard() {
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QHBoxLayout;
    _chooseImage = new QPushButton(QStringLiteral("🖼 选择背景图"));
    _clearImage = new QPushButton(QStringLiteral("✕ 清除背景图"));
    buttons->addWidget(_chooseImage);
    buttons->addWidget(_clearImage);
    buttons->addStretch(1);
    v->addLayout(buttons);
    _opacityLabel = new QLabel;
    v->addWidget(_opacityLabel);
    _slider = new QSlider(Qt::Horizontal);
    _slider->setRange(0, 100);
    _slider->setSingleStep(1);
    _slider->setValue(backGroundOpa().value());
    v->addWidget(_slider);
    connect(_chooseImage, &QPushButton::clicked, this, [this] {
        const QString path = _pickImage(this);
        if (!path.isEmpty()) {
            startDetached(_logic->setBackGroundImage(path));
        }
    });
    connect(_clearImage, &QPushButton::clicked, this, [this] {
        startDetached([](ConfigsLogic *logic) -> QCoro::Task<> {
            co_await logic->setBackGroundImage(QString());
            co_await logic->setBackGroundOpa(0);
        }(_logic));
    });
    connect(_slider, &QSlider::valueChanged, this,
            [this](int value) { startDetached(_logic->setBackGroundOpa(value)); });
    _updateBackgroundLabels();
    return _card(QStringLiteral("背景设置"), content);
}

void ConfigsPage::_updateBackgroundLabels() {
    if (!_slider) {
        return;
    }
    const int percent = backGroundOpa().value();
    _opacityLabel->setText(QStringLiteral("背景透明度：%1%").arg(percent));
    _slider->setToolTip(QStringLiteral("%1%").arg(percent));
    if (_slider->value() != percent) {
        const QSignalBlocker quiet(_slider);
        _slider->setValue(percent);
    }
}

QWidget *ConfigsPage::_qrCard() {
    auto *content = new QWidget;
    auto *h = new QHBoxLayout(content);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(16);
    for (const auto &qr : _logic->state.qrCodes.items()) {
        QrColumn col;
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        col.name = new QLabel(qr.name);
        col.name->setTextFormat(Qt::PlainText);
        col.image = new QLabel;
        col.image->setFixedSize(kQrSize, kQrSize);
        col.fallback = qr.url.trimmed().isEmpty();
        if (col.fallback) {
            auto *blur = new QGraphicsBlurEffect(col.image);
            blur->setBlurRadius(4);
            col.image->setGraphicsEffect(blur);
        }
        const QString source = col.fallback ? _logic->qrCodeFallbackUrl() : qr.url;
        QPointer<QLabel> image(col.image);
        RemotePicture::fetch(source, col.image, [image](const QByteArray &bytes) {
            QPixmap pm = RemotePicture::render(bytes, QSize(kQrSize, kQrSize));
            if (!image || pm.isNull()) {
                return;
            }
            QPixmap rounded(pm.size());
            rounded.fill(Qt::transparent);
            QPainter p(&rounded);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rounded.rect()), 8, 8);
            p.setClipPath(clip);
            p.drawPixmap(0, 0, pm);
            p.fillRect(rounded.rect(), QColor(255, 255, 255, 51)); // the white veil
            p.end();
            image->setPixmap(rounded);
        });
        v->addWidget(col.name);
        v->addWidget(col.image);
        h->addWidget(box);
        _qrs.push_back(col);
    }
    h->addStretch(1);
    return _card(QStringLiteral("交流群相关"), content);
}

QWidget *ConfigsPage::_partnersCard() {
    auto *content = new QWidget;
    auto *h = new QHBoxLayout(content);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(24);
    const bool dark = _theme->isDark.value();
    for (const auto &f : _logic->state.friends.items()) {
        PartnerColumn col;
        col.url = f.url;
        col.logoSource = dark ? f.svgBlack : f.svgWhite;
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        auto *logo = new PartnerLogo;
        logo->setFixedSize(kLogoSize, kLogoSize);
        logo->setCursor(Qt::PointingHandCursor);
        logo->setToolTip(f.url);
        const QString url = f.url;
        logo->onClick = [this, url] { openPartner(url); };
        QPointer<QLabel> target(logo);
        RemotePicture::fetch(col.logoSource, logo, [target](const QByteArray &bytes) {
            const QPixmap pm = RemotePicture::render(bytes, QSize(kLogoSize, kLogoSize));
            if (target && !pm.isNull()) {
                target->setPixmap(pm);
            }
        });
        col.logo = logo;
        col.name = new QLabel(f.name);
        col.name->setTextFormat(Qt::PlainText);
        QFont bold = col.name->font();
        bold.setBold(true);
        bold.setPixelSize(16);
        col.name->setFont(bold);
        auto *description = new QLabel(f.description);
        description->setTextFormat(Qt::PlainText);
        QFont small = description->font();
        small.setPixelSize(14);
        description->setFont(small);
        v->addWidget(logo);
        v->addWidget(col.name);
        v->addWidget(description);
        h->addWidget(box);
        _partners.push_back(col);
    }
    h->addStretch(1);
    return _card(QStringLiteral("小伙伴们"), content);
}

QWidget *ConfigsPage::_versionCard() {
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    _checkUpdate = new QPushButton(QStringLiteral("检查更新"));
    _checkUpdate->setFlat(true);
    connect(_checkUpdate, &QPushButton::clicked, this, [this] { startDetached(_logic->checkUpdate(true)); });
    _version = configsSubtitle(_configService->state->appVersion.value());
    v->addWidget(configsRow(QStringLiteral("Software Version"), _version, _checkUpdate));
    _feedback = new QPushButton(QStringLiteral("去反馈"));
    _feedback->setFlat(true);
    connect(_feedback, &QPushButton::clicked, this, [this] { _logic->openLink(_logic->feedbackUrl()); });
    v->addWidget(
        configsRow(QStringLiteral("Bug反馈"), configsSubtitle(QStringLiteral("反馈后可实时跟进进度")), _feedback));
    return _card(QStringLiteral("软件版本"), content);
}

} // namespace tolvex
