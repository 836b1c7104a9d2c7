#include "view/desktop/term/command/CommandRow.h"

#include "core/common/theme/CustomAppTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QVBoxLayout>

namespace tolvex {

namespace {

// A label that shows its text on one line, cut with an ellipsis to its width.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent), _full(text) {
        setMinimumWidth(10);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
        QLabel::setText(text);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        QString oneLine = _full;
        oneLine.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        QLabel::setText(fontMetrics().elidedText(oneLine, Qt::ElideRight, width()));
    }

private:
    QString _full;
};

} // namespace

CommandRow::CommandRow(const QIcon &icon, const QString &title, const QString &subtitle, QWidget *parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("commandRow"));
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(10);
    auto *picture = new QLabel(this);
    picture->setPixmap(icon.pixmap(22, 22));
    row->addWidget(picture, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new ElidedLabel(title, this);
    name->setObjectName(QStringLiteral("rowTitle"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    texts->addWidget(name);
    if (!subtitle.isNull()) {
        auto *code = new ElidedLabel(subtitle, this);
        code->setObjectName(QStringLiteral("rowCode"));
        QPalette p = code->palette();
        p.setColor(QPalette::WindowText, CustomAppTheme::currentColors().hintColor);
        code->setPalette(p);
        texts->addWidget(code);
    }
    row->addLayout(texts, 1);
    _hover(false);
}

void CommandRow::mousePressEvent(QMouseEvent *event) {
    const bool mouse = event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::Mouse;
    _secondaryAlone = mouse && event->buttons() == Qt::RightButton;
    _primaryPressed = event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton;
    event->accept();
}

void CommandRow::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (_secondaryAlone) {
        _secondaryAlone = false;
        _primaryPressed = false;
        emit menuRequested(event->globalPosition().toPoint());
        return;
    }
    const bool tap = _primaryPressed && event->button() == Qt::LeftButton && event->buttons() == Qt::NoButton &&
                     rect().contains(event->position().toPoint());
    _primaryPressed = false;
    if (tap) {
        emit tapped();
    }
}

void CommandRow::enterEvent(QEnterEvent *event) {
    QFrame::enterEvent(event);
    _hover(true);
}

void CommandRow::leaveEvent(QEvent *event) {
    QFrame::leaveEvent(event);
    _hover(false);
}

void CommandRow::_hover(bool on) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    QPalette p = palette();
    QColor back = c.onSurface;
    back.setAlphaF(on ? 0.08F : 0.0F);
    p.setColor(QPalette::Window, on ? back : QColor(Qt::transparent));
    setPalette(p);
}

} // namespace tolvex
