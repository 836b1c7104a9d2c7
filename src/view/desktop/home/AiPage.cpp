/*
 * Shows the assistant's messages as rows of avatar and bubble and passes typed questions to
 * AiLogic. _submit does not touch the rows: a change of the message list calls _sync, which
 * appends missing rows, renders changed texts and refits the widths. Scroll requests take a
 * separate path through a one-shot timer to _scroll, which lets an animation move the scroll bar.
 * A theme change reuses _sync after clearing the cached texts.
 */
#include "view/desktop/home/AiPage.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/logic/pages/ai/AiLogic.h"
#include "view/common/widget/AnimationGate.h"
#include "view/desktop/note/markdown/MarkdownRender.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QtMath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tolvex {

namespace {

constexpr int kAvatarSize = 28;

// A person on green for questions, a robot on blue for answers.
QPixmap assistantAvatar(bool user) {
    // The pixmap has twice the logical size, 56 by 56 pixels for 28, and the ratio lets the
    // painter work in coordinates from 0 to 28.
    const qreal dpr = 2;
    QPixmap pm(QSize(kAvatarSize, kAvatarSize) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(user ? QColor(0x4C, 0xAF, 0x50) : QColor(0x21, 0x96, 0xF3));
    p.drawEllipse(QRectF(0, 0, kAvatarSize, kAvatarSize));
    p.setBrush(Qt::white);
    if (user) {
        p.drawEllipse(QRectF(10, 6, 8, 8));
        QPainterPath body;
        body.moveTo(6, 22);
        body.cubicTo(6, 14, 22, 14, 22, 22);
        body.closeSubpath();
        p.drawPath(body);
    } else {
        p.drawRoundedRect(QRectF(7, 9, 14, 11), 3, 3);
        p.drawRect(QRectF(13, 5, 2, 4));
        // The eyes take the blue of the disc, so they look like holes in the white face.
        p.setBrush(QColor(0x21, 0x96, 0xF3));
        p.drawEllipse(QRectF(10, 12, 3, 3));
        p.drawEllipse(QRectF(15, 12, 3, 3));
    }
    return pm;
}

} // namespace

AiPage::AiPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AiPage"));
    setAttribute(Qt::WA_TranslucentBackground);
    _ai = Registry::put<AiLogic>();

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 0, 12, 12);
    col->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Linux助手"), this);
    title->setObjectName(QStringLiteral("aiTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.25);
    tf.setBold(true);
    title->setFont(tf);
    col->addWidget(title);

    _list = new QScrollArea(this);
    _list->setObjectName(QStringLiteral("aiMessages"));
    _list->setWidgetResizable(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *rows = new QWidget;
    _rowsLayout = new QVBoxLayout(rows);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(12);
    // This stretch stays the last item and rows are inserted before it, which keeps a short chat
    // at the top.
    _rowsLayout->addStretch(1);
    _list->setWidget(rows);
    col->addWidget(_list, 1);

    _input = new QLineEdit(this);
    _input->setObjectName(QStringLiteral("aiInput"));
    _input->setPlaceholderText(QStringLiteral("请输入您的问题"));
    _input->setMinimumHeight(36);
    connect(_input, &QLineEdit::returnPressed, this, &AiPage::_submit);
    col->addWidget(_input);

    _scrollDelay = new QTimer(this);
    _scrollDelay->setSingleShot(true);
    _scrollDelay->setInterval(kScrollDelayMs);
    connect(_scrollDelay, &QTimer::timeout, this, &AiPage::_scroll);
    _scrollAnim = new QVariantAnimation(this);
    _scrollAnim->setDuration(kScrollMs);
    _scrollAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_scrollAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { _list->verticalScrollBar()->setValue(v.toInt()); });
    _scrollGate = new AnimationGate(_list, _scrollAnim);
    // Qt emits finished when the animation reaches its end, not when stop() cuts it short; _scroll
    // therefore resets the gate itself.
    connect(_scrollAnim, &QVariantAnimation::finished, this, [this] { _scrollGate->setWanted(false); });

    _ai->state.messages.watch(this, [this] { _sync(); });
    connect(&_ai->state, &AiState::scrollToBottomRequested, this, &AiPage::_scrollSoon);
    CustomAppTheme::watch(this, [this] {
        for (Row &r : _rows) {
            r.text.clear(); // restyle every bubble
        }
        _sync();
    });
    _sync();
}

void AiPage::_submit() {
    const QString text = _input->text();
    if (text.trimmed().isEmpty()) {
        return; // blanks stay in the field
    }
    // The text was copied before the field is cleared. It is sent as typed; trimming serves the
    // test for blanks alone.
    _input->clear();
    _ai->sendMessage(text);
}

int AiPage::_bubbleWidth() const {
    // Takes the share of the top-level window, capped by the list. A window 1000 wide gives 700,
    // but a viewport of 600 limits it to 596. The floor of 40 keeps the width usable while the
    // viewport is still tiny.
    const int byWindow = qRound(window()->width() * kBubbleShare);
    return std::max(40, std::min(byWindow, _list->viewport()->width() - 4));
}

// Pairs message i with row i, so the order of the list is the order on screen. Each row remembers
// the text it last rendered, and an answer that grows piece by piece costs a new Markdown pass for
// its own bubble, not for the whole chat.
void AiPage::_sync() {
    const auto &messages = _ai->state.messages.items();
    const AppColorScheme c = CustomAppTheme::currentColors();
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const bool user = messages[i].role == AiMessage::Role::user;
        if (i >= _rows.size()) {
            auto *row = new QWidget;
            row->setProperty("role", user ? "user" : "ai");
            auto *v = new QVBoxLayout(row);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(4);
            auto *avatar = new QLabel(row);
            avatar->setObjectName(QStringLiteral("aiAvatar"));
            avatar->setPixmap(assistantAvatar(user));
            avatar->setFixedSize(kAvatarSize, kAvatarSize);
            auto *bubble = new QLabel(row);
            bubble->setObjectName(QStringLiteral("aiBubble"));
            bubble->setTextFormat(Qt::RichText);
            bubble->setWordWrap(true);
            bubble->setOpenExternalLinks(true);
            bubble->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                            Qt::LinksAccessibleByMouse);
            bubble->setMargin(10);
            const Qt::Alignment side = user ? Qt::AlignRight : Qt::AlignLeft;
            v->addWidget(avatar, 0, side);
            v->addWidget(bubble, 0, side);
            // count() - 1 is the index of the trailing stretch, so the row lands after the earlier
            // rows and before the stretch.
            _rowsLayout->insertWidget(_rowsLayout->count() - 1, row);
            _rows.push_back({row, bubble, {}});
            // Without this marker an empty new message would equal the default text, be skipped
            // below and keep an unstyled bubble.
            _rows.back().text = QString(QChar(0xFFFF)); // never a message's text: render once
        }
        Row &r = _rows[i];
        if (r.text == messages[i].text) {
            continue;
        }
        r.text = messages[i].text;
        // In both looks the factor for questions lies further from 1 than the one for answers,
        // which sets the two apart by shade as well as by side.
        QColor bg = CustomAppTheme::adjustLightness(c.surface, c.dark ? (user ? 1.6 : 1.35) : (user ? 0.88 : 0.94));
        r.bubble->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; }")
                                    .arg(CustomAppTheme::css(bg), CustomAppTheme::css(c.onSurface)));
        r.bubble->setText(MarkdownRender::toHtml(r.text));
    }
    _fitBubbles();
}

void AiPage::_fitBubbles() {
    const int w = _bubbleWidth();
    for (Row &r : _rows) {
        // A label that wraps asks for a narrow width: give it what its text needs, up to the limit.
        QTextDocument doc;
        doc.setDefaultFont(r.bubble->font());
        doc.setHtml(r.bubble->text());
        // The frame is the margin on both sides plus 2 spare pixels: a margin of 10 gives 22. With
        // a limit of 300, an ideal width of 120.3 becomes 121 + 22 = 143, while 500 is cut to 300
        // and wraps.
        const int frame = 2 * r.bubble->margin() + 2;
        r.bubble->setFixedWidth(std::min(w, qCeil(doc.idealWidth()) + frame));
    }
}

void AiPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _fitBubbles();
}

// Requests that come while the timer runs join the pending one. The timer is not restarted, so a
// steady stream of requests cannot put the scroll off for ever.
void AiPage::_scrollSoon() {
    if (!_scrollDelay->isActive()) {
        _scrollDelay->start();
    }
}

// Stops a scroll still under way and starts again from the bar's present position. The maximum is
// read here, after the delay, so that it covers text laid out in the meantime.
void AiPage::_scroll() {
    QScrollBar *bar = _list->verticalScrollBar();
    _scrollAnim->stop();
    _scrollGate->setWanted(false);
    _scrollAnim->setStartValue(bar->value());
    _scrollAnim->setEndValue(bar->maximum());
    _scrollGate->setWanted(true);
    if (!_scrollGate->canRun()) {
        // Nobody sees the list: jump, and spend no frames on it.
        _scrollGate->setWanted(false);
        bar->setValue(bar->maximum());
    }
}

} // namespace tolvex
