#pragma once

#include <QWidget>

class QPushButton;

namespace tolvex {

class ShellCodeEditor;
class TermModel;
class TermState;

// The batch-send window: one text, sent to every open session of both panes.
class AllCodeSend : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 350;
    // Between the field and the row under it.
    static constexpr int kGap = 16;

    explicit AllCodeSend(QWidget *parent = nullptr);

    ShellCodeEditor *codeField() const { return _code; }
    QPushButton *sendButton() const { return _send; }
    QWidget *infoIcon() const { return _info; }

    // Sends the field's text, then empties the field.
    void send();

    // To each session of the main pane in tab order, then of the split pane:
    // the text with CR LF made LF, bracketed while the terminal asks for it
    // (no marker inside can end the bracket early), then a carriage return.
    // A terminal with no output route gets nothing.
    static void sendToSessions(const TermState &state, const QString &text);
    // The same to one session; false when its terminal has no output route.
    static bool sendToSession(const TermModel &session, const QString &text);

private:
    TermState *_state;
    ShellCodeEditor *_code;
    QWidget *_info;
    QPushButton *_send;
};

} // namespace tolvex
