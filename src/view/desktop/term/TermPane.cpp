#include "view/desktop/term/TermPane.h"

#include "core/common/theme/CustomAppTheme.h"
#include "view/desktop/term/TermTab.h"
#include "view/desktop/term/TermWidget.h"

#include <algorithm>

namespace tolvex {

TermPane::TermPane(PaneIndex index, QWidget *parent) : QWidget(parent), _index(index) {
    setObjectName(index == PaneIndex::Main ? QStringLiteral("mainPane") : QStringLiteral("splitPane"));
    _tab = new TermTab(index, this);
    _mark = new QWidget(this);
    _mark->setObjectName(QStringLiteral("focusMark"));
    _mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    _mark->setAutoFillBackground(true);
    _mark->hide();
}

void TermPane::setMarked(bool marked) {
    QPalette palette = _mark->palette();
    palette.setColor(QPalette::Window, CustomAppTheme::currentColors().primary);
    _mark->setPalette(palette);
    _mark->setVisible(marked);
    _mark->raise();
}

void TermPane::showSession(bool show) {
    if (show && !_view) {
        // The card may be on the stack of this change (a tap on one of its hosts).
        if (_card) {
            _card->hide();
            _card->deleteLater();
            _card = nullptr;
        }
        _view = new TermWidget(_index, this);
        _view->show();
    } else if (!show && !_card) {
        // Likewise the view (a shortcut closing its tab).
        if (_view) {
            _view->hide();
            _view->deleteLater();
            _view = nullptr;
        }
        _card = new FastConnectionPanel(this);
        _card->show();
    }
    _place();
}

void TermPane::_place() {
    _tab->setGeometry(0, 0, width(), TermTab::kHeight);
    _mark->setGeometry(0, 0, width(), kFocusMarkHeight);
    const QRect below(0, TermTab::kHeight, width(), std::max(0, height() - TermTab::kHeight));
    if (_view) {
        _view->setGeometry(below);
    }
    if (_card) {
        const int h = std::min(below.height() - 16, static_cast<int>(0.7 * window()->height()));
        const int w = std::min(FastConnectionPanel::kWidth, std::max(0, width() - 16));
        _card->setGeometry(below.x() + (below.width() - w) / 2, below.y() + (below.height() - h) / 2, w,
                           std::max(0, h));
    }
}

void TermPane::resizeEvent(QResizeEvent *) { _place(); }

} // namespace tolvex
