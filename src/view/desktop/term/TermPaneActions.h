#pragma once

#include <QCoroTask>
#include <QMenu>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <memory>

namespace tolvex {

class ConfirmOverlay;
class ShortcutActions;
class TermModel;
class TermWidget;

// What a pane does with its terminal's text: copy, paste, select the screen,
// hand it to the assistant, the right-click menu, copy on select, and the
// question before a shortcut closes a connected session.
class TermPaneActions : public QObject {
    Q_OBJECT
public:
    explicit TermPaneActions(TermWidget &pane);

    // Binds the actions on the view to the pane's shortcut table.
    void bindTo(ShortcutActions &actions);

    QString selectedText() const;
    void selectScreen();
    void paste();

    QCoro::Task<> onRightClick(QPointF position);
    QCoro::Task<> onSelectionEnd(QString text);
    void showClickMenu(QPointF position, QString text, std::shared_ptr<TermModel> session);

    QMenu *clickMenu() const { return _menu; }
    ConfirmOverlay *closeConfirmation() const;

private:
    void _askBeforeClosing(const std::shared_ptr<TermModel> &session);

    TermWidget &_pane;
    QPointer<QMenu> _menu;
    QPointer<ConfirmOverlay> _closeConfirm;
};

} // namespace tolvex
