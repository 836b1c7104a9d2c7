#pragma once

#include "core/common/registry/Registry.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tolvex {

// A modal question drawn over the window on a dimmed background; a tap
// outside the panel answers like the cancel button. It has a registry scope
// of its own for as long as it is open.
class ConfirmOverlay : public QWidget {
    Q_OBJECT
public:
    ConfirmOverlay(const QString &title, const QString &cancelText, const QString &okText, QWidget *host);
    ~ConfirmOverlay() override;

    QPushButton *okButton() const { return _ok; }
    QPushButton *cancelButton() const { return _cancel; }
    QString title() const;
    QRect panelRect() const;

signals:
    void answered(bool accepted);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void finish(bool accepted);
    void layoutPanel();

    QWidget *_panel = nullptr;
    QLabel *_title = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_ok = nullptr;
    Registry::ScopeId _scope = Registry::kNoScope;
    bool _done = false;
};

} // namespace tolvex
