#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tolvex {

// The editors' top bar: the back arrow and the borderless title field, kept
// clear of the window's caption buttons at the top right.
class NoteTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCaptionClearance = 130;

    explicit NoteTitleBar(const QString &title, QWidget *parent = nullptr);

    QToolButton *backButton() const { return _back; }
    QLineEdit *titleField() const { return _title; }

signals:
    void backTapped();
    void titleEdited(const QString &title);

private:
    QToolButton *_back = nullptr;
    QLineEdit *_title = nullptr;
};

} // namespace tolvex
