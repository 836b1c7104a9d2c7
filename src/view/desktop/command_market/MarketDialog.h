#pragma once

#include <QColor>
#include <QDialog>

class QPushButton;
class QVBoxLayout;

namespace tolvex {

// A dialog of the command market: a title, the content, a row of buttons at
// the right. The market's own dialogs share one near-black background with
// white texts in both looks; the preview follows the look. Opened window-modal
// without blocking; it deletes itself when closed.
class MarketDialog : public QDialog {
    Q_OBJECT
public:
    static QColor dialogColor() { return QColor(0x1B, 0x1D, 0x22); }

    MarketDialog(const QString &title, bool nearBlack, QWidget *parent);

    void addContent(QWidget *content);
    // A button that closes the dialog; "确定" of a near-black dialog is white on translucent black.
    QPushButton *addButton(const QString &text, bool accepts);
    QPushButton *button(const QString &text) const;
    QString title() const { return _title; }

private:
    QString _title;
    bool _nearBlack;
    QVBoxLayout *_column;
    QWidget *_buttons;
};

} // namespace tolvex
