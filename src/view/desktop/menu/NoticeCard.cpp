/*
 * Shows one notice as a rounded card and reports what the user does with it. setNotice() stores
 * the whole map and fills the labels; the button handlers read the link and the id from that map
 * at click time, so they act on the notice currently shown. The card neither opens links nor hides
 * itself: it emits signals and leaves both to its owner.
 */
#include "view/desktop/menu/NoticeCard.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/theme/ThemeColorController.h"
#include "core/common/util/UrlUtil.h"
#include "core/i18n/Messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvex {

NoticeCard::NoticeCard(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("noticeCard"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 8);
    col->setSpacing(4);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("noticeTitle"));
    _title->setWordWrap(true);
    _content = new QLabel(this);
    _content->setObjectName(QStringLiteral("noticeContent"));
    _content->setWordWrap(true);
    col->addWidget(_title);
    col->addWidget(_content);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 2, 0, 0);
    _view = new QPushButton(QStringLiteral("查看"), this);
    _view->setObjectName(QStringLiteral("noticeView"));
    _view->setCursor(Qt::PointingHandCursor);
    _close = new QToolButton(this);
    _close->setObjectName(QStringLiteral("noticeClose"));
    _close->setText(QStringLiteral("✕"));
    _close->setCursor(Qt::PointingHandCursor);
    _close->setAutoRaise(true);
    row->addWidget(_view);
    row->addStretch(1);
    row->addWidget(_close);
    col->addLayout(row);

    connect(_view, &QPushButton::clicked, this, [this] {
        // Trimmed in the same way as in setNotice(), so the button's visibility and this test
        // agree on what counts as an empty link.
        const QString url = _notice.value(QStringLiteral("url")).toString().trimmed();
        if (url.isEmpty()) {
            return;
        }
        // Only web links leave the card; the opener checks again.
        if (isWebUrl(url)) {
            // Strict parsing keeps QUrl from repairing malformed text, as its default tolerant
            // mode would, so the emitted link does not drift from the string just checked.
            emit openRequested(QUrl(url, QUrl::StrictMode));
        }
    });
    // Only the id is passed on; the card stays visible until its owner hides it.
    connect(_close, &QToolButton::clicked, this,
            [this] { emit dismissed(_notice.value(QStringLiteral("id")).toString()); });
    restyle();
}

void NoticeCard::setNotice(const QVariantMap &notice) {
    _notice = notice;
    _title->setText(notice.value(QStringLiteral("title")).toString());
    _content->setText(notice.value(QStringLiteral("content")).toString());
    // A missing key gives an empty string, and a link of blanks is trimmed to one, so in both
    // cases the view button disappears.
    const bool hasUrl = !notice.value(QStringLiteral("url")).toString().trimmed().isEmpty();
    _view->setText(hasUrl ? QStringLiteral("查看") : QString());
    _view->setVisible(hasUrl);
    restyle();
}

// The colours are fixed, so this card needs no theme watcher, unlike its neighbours in the menu.
void NoticeCard::restyle() {
    // Text on the fixed secondary colour: always dark.
    _title->setStyleSheet(QStringLiteral("color: rgba(0,0,0,0.87); font-weight: bold; font-size: 14px;"));
    _content->setStyleSheet(QStringLiteral("color: rgba(0,0,0,0.70); font-size: 12px;"));
    _view->setStyleSheet(
        QStringLiteral("QPushButton { background: rgba(0,0,0,0.80); color: white; border: none; border-radius: 6px;"
                       " padding: 3px 12px; font-size: 12px; } QPushButton:hover { background: black; }"));
    _close->setStyleSheet(QStringLiteral("QToolButton { color: rgba(0,0,0,0.65); border: none; font-size: 13px; }"
                                         "QToolButton:hover { color: black; }"));
}

void NoticeCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    // fromRgba keeps the alpha part of the constant, which the plain QColor constructor would
    // ignore.
    p.fillPath(path, QColor::fromRgba(ThemeColorController::kSecondary));
}

} // namespace tolvex
