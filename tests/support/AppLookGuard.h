#pragma once
// The root view sets the palette, font, style sheet and style of the whole
// application; a test that builds one puts them back with this, or the tests
// after it lay out and measure in the application's look instead of Qt's.
#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStyle>

namespace tolvex::test {

class AppLookGuard {
public:
    AppLookGuard()
        : _palette(QApplication::palette()), _font(QApplication::font()), _sheet(qApp->styleSheet()),
          _style(QApplication::style()->name()) {}
    ~AppLookGuard() {
        qApp->setStyleSheet(_sheet);
        if (QApplication::style()->name() != _style) {
            QApplication::setStyle(_style);
        }
        QApplication::setPalette(_palette);
        QApplication::setFont(_font);
    }
    AppLookGuard(const AppLookGuard &) = delete;
    AppLookGuard &operator=(const AppLookGuard &) = delete;

private:
    QPalette _palette;
    QFont _font;
    QString _sheet;
    QString _style;
};

} // namespace tolvex::test
