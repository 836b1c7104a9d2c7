#pragma once

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QVariantAnimation;

namespace tolvex {

class AiLogic;
class AnimationGate;

// The assistant's chat: the title, one row per message (avatar above its
// bubble; questions at the right, answers at the left, rendered as Markdown)
// and the input line. Built once with the home window.
class AiPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollDelayMs = 100;
    static constexpr int kScrollMs = 300;
    static constexpr double kBubbleShare = 0.7; // of the window's width

    explicit AiPage(QWidget *parent = nullptr);

    QLineEdit *input() const { return _input; }
    QScrollArea *list() const { return _list; }
    // The bubble of message i.
    QLabel *bubble(std::size_t i) const { return _rows.at(i).bubble; }
    QWidget *row(std::size_t i) const { return _rows.at(i).row; }
    std::size_t rows() const { return _rows.size(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Row {
        QWidget *row = nullptr;
        QLabel *bubble = nullptr;
        QString text; // as last rendered
    };

    void _submit();
    void _sync();
    void _fitBubbles();
    void _scrollSoon();
    void _scroll();
    int _bubbleWidth() const;

    AiLogic *_ai = nullptr;
    QScrollArea *_list = nullptr;
    QVBoxLayout *_rowsLayout = nullptr;
    QLineEdit *_input = nullptr;
    QTimer *_scrollDelay = nullptr;
    QVariantAnimation *_scrollAnim = nullptr;
    AnimationGate *_scrollGate = nullptr;
    std::vector<Row> _rows;
};

} // namespace tolvex
