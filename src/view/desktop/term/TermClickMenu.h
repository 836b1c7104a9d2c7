#pragma once

#include <QMenu>
#include <QString>

#include <functional>

namespace tolvex {

// The terminal's right-click menu: copy the text it was opened on, paste,
// select the screen, ask the assistant about the text. Deletes itself on close.
class TermClickMenu : public QMenu {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> paste;
        std::function<void()> selectAll;
        std::function<void(const QString &text)> ask;
    };

    TermClickMenu(const QString &text, Actions actions, QWidget *parent);
};

} // namespace tolvex
