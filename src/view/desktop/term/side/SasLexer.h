#pragma once

#include <Qsci/qscilexercustom.h>

namespace tolvex {

// SAS programs: keywords and macro keywords (either case), block comments,
// "*...;" statement comments, quoted strings with doubled quotes inside, and
// numbers. Each line's closing state is kept in Scintilla's line state, so
// restyling starts at any line.
class SasLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    enum Style {
        Default = 0,
        BlockComment = 1,
        StatementComment = 2,
        DoubleQuotedString = 3,
        SingleQuotedString = 4,
        Keyword = 5,
        MacroKeyword = 6,
        Number = 7,
    };

    explicit SasLexer(QObject *parent = nullptr);

    const char *language() const override { return "SAS"; }
    QString description(int style) const override;
    void styleText(int start, int end) override;
};

} // namespace tolvex
