#pragma once

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QStringList>

#include <vector>

class QsciLexerBash;

namespace tolvex {

// A code field in the shell grammar's colours (dark or light, following the
// application's look), font size 14, with chosen words picked out over the
// grammar's own styles, in their colour, bold or italic, as the text changes.
class ShellCodeEditor : public QsciScintilla {
    Q_OBJECT
public:
    struct WordStyle {
        QStringList words; // a word starting with a letter matches whole words only
        QColor color;
        bool bold = false;
        bool italic = false;
    };
    // The style number of the first word style; the grammar's own are below it.
    static constexpr int kFirstWordStyle = 64;

    // The commands a snippet's text picks out.
    static const std::vector<WordStyle> &commandWords();

    explicit ShellCodeEditor(std::vector<WordStyle> words = commandWords(), QWidget *parent = nullptr);

    // Scintilla paints its paper opaque, ignoring alpha.
    void setPaperColor(const QColor &paper);
    // The paper a faint tint of the text colour over the panel colour.
    void setTintedPaper();

private:
    void _defineWordStyles();
    void _styleWords();

    QsciLexerBash *_lexer;
    std::vector<WordStyle> _words;
};

} // namespace tolvex
