/*
 * Small builders for the form fields used by the host dialog's tabs. The bound inputs take their
 * first text from an observable and then write each edit back to it. The binding runs one way: a
 * later change of the observable does not reach the widget.
 */
#pragma once

#include "core/common/reactive/Observable.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace tolvex {

// A caption over an input, the shape every field of the host dialog has.
inline QWidget *labelled(const QString &caption, QWidget *input, QWidget *parent) {
    // The layout moves the input under this box, whatever parent it was created with, so hiding
    // the box hides caption and input together.
    auto *box = new QWidget(parent);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    auto *label = new QLabel(caption, box);
    label->setStyleSheet(QStringLiteral("font-size:12px;"));
    l->addWidget(label);
    l->addWidget(input);
    return box;
}

// A line edit that writes into a form text as the user types.
inline QLineEdit *boundLine(Rx<QString> &text, const QString &hint, QWidget *parent, const QString &objectName) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    // Set before the connection below, so filling the field does not write back to the form.
    edit->setText(text());
    edit->setMinimumHeight(32);
    // Holds a reference to text, which must outlive the edit.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [&text](const QString &t) { text.set(t); });
    return edit;
}

// The multi-line counterpart of boundLine(), with the same lifetime rule for text. The height is
// fixed to the given number of lines plus 16 pixels.
inline QPlainTextEdit *boundText(Rx<QString> &text, const QString &hint, int lines, QWidget *parent,
                                 const QString &objectName) {
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setPlainText(text());
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 16);
    // This signal carries no text, so the handler reads it from the edit.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [&text, edit] { text.set(edit->toPlainText()); });
    return edit;
}

inline QLabel *tabTitle(const QString &text, QWidget *parent) {
    auto *title = new QLabel(text, parent);
    title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:700;"));
    return title;
}

} // namespace tolvex
