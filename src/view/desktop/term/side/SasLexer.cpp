#include "view/desktop/term/side/SasLexer.h"

#include <Qsci/qsciscintilla.h>

#include <QByteArray>

#include <string_view>

namespace tolvex {

namespace sas_lexing {

// Where the text stands at a line's end: inside what, and whether the next
// token starts a statement (only there does "*" open a comment).
enum Mode : int { code = 0, block = 1, statement = 2, doubleQuoted = 3, singleQuoted = 4 };
constexpr int kAtStart = 0x10;

constexpr std::string_view kKeywords[] = {
    "abort",    "and",     "array",  "as",      "attrib",   "by",      "call",      "cards",   "class",
    "create",   "data",    "datalines", "delete", "descending", "do",  "drop",      "else",    "end",
    "eq",       "file",    "filename", "first", "footnote", "format",  "freq",      "from",    "ge",
    "goto",     "group",   "gt",     "having",  "if",       "in",      "infile",    "informat", "input",
    "keep",     "label",   "last",   "le",      "length",   "libname", "lt",        "means",   "merge",
    "missing",  "model",   "ne",     "not",     "of",       "options", "or",        "order",   "otherwise",
    "out",      "output",  "print",  "proc",    "put",      "quit",    "rename",    "retain",  "return",
    "run",      "select",  "set",    "sort",    "sql",      "stop",    "table",     "tables",  "then",
    "title",    "to",      "until",  "update",  "var",      "when",    "where",     "while",
};
constexpr std::string_view kMacroKeywords[] = {
    "%macro", "%mend", "%let",     "%if",     "%then",  "%else",    "%do",   "%end", "%to",
    "%by",    "%put",  "%include", "%global", "%local", "%sysfunc", "%eval", "%str", "%while",
};

template <std::size_t N>
bool listed(const std::string_view (&table)[N], const QByteArray &lower) {
    const std::string_view w(lower.constData(), static_cast<std::size_t>(lower.size()));
    for (const std::string_view k : table) {
        if (k == w) {
            return true;
        }
    }
    return false;
}

bool isWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

} // namespace sas_lexing

SasLexer::SasLexer(QObject *parent) : QsciLexerCustom(parent) {}

QString SasLexer::description(int style) const {
    switch (style) {
    case Default: return QStringLiteral("Default");
    case BlockComment: return QStringLiteral("Block comment");
    case StatementComment: return QStringLiteral("Statement comment");
    case DoubleQuotedString: return QStringLiteral("Double-quoted string");
    case SingleQuotedString: return QStringLiteral("Single-quoted string");
    case Keyword: return QStringLiteral("Keyword");
    case MacroKeyword: return QStringLiteral("Macro keyword");
    case Number: return QStringLiteral("Number");
    default: return {};
    }
}

void SasLexer::styleText(int start, int end) {
    using namespace sas_lexing;
    QsciScintilla *ed = editor();
    if (!ed || end <= start) {
        return;
    }
    // From the start of the line, in the state the line before ended in.
    int line = static_cast<int>(ed->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, start));
    start = static_cast<int>(ed->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line));
    int state = line == 0 ? (code | kAtStart)
                          : static_cast<int>(ed->SendScintilla(QsciScintilla::SCI_GETLINESTATE, line - 1));
    QByteArray text(end - start, '\0');
    ed->SendScintilla(QsciScintilla::SCI_GETTEXTRANGE, static_cast<long>(start), static_cast<long>(end), text.data());

    int mode = state & 0xF;
    bool atStart = (state & kAtStart) != 0;
    startStyling(start);
    const int n = static_cast<int>(text.size());
    int i = 0;
    auto run = [&](int length, int style) {
        setStyling(length, style);
        for (int k = i; k < i + length; ++k) {
            if (text[k] == '\n') {
                const int closing = mode | (atStart ? kAtStart : 0);
                ed->SendScintilla(QsciScintilla::SCI_SETLINESTATE, static_cast<unsigned long>(line), closing);
                ++line;
            }
        }
        i += length;
    };
    while (i < n) {
        const char c = text[i];
        const char next = i + 1 < n ? text[i + 1] : '\0';
        // A comment or string runs to its closing mark (or the end) in its
        // mode, so the line ends inside it close their lines in that mode.
        if (mode == block) {
            const auto close = text.indexOf("*/", i);
            run(close < 0 ? n - i : static_cast<int>(close) + 2 - i, BlockComment);
            if (close >= 0) {
                mode = code;
            }
        } else if (mode == statement) {
            const auto semi = text.indexOf(';', i);
            run(semi < 0 ? n - i : static_cast<int>(semi) + 1 - i, StatementComment);
            if (semi >= 0) {
                mode = code;
                atStart = true;
            }
        } else if (mode == doubleQuoted || mode == singleQuoted) {
            const char quote = mode == doubleQuoted ? '"' : '\'';
            int k = i;
            int close = -1;
            while (k < n) {
                if (text[k] == quote) {
                    if (k + 1 < n && text[k + 1] == quote) {
                        k += 2; // a doubled quote is one quote character
                        continue;
                    }
                    close = k;
                    break;
                }
                ++k;
            }
            run(close < 0 ? n - i : close + 1 - i, mode == doubleQuoted ? DoubleQuotedString : SingleQuotedString);
            if (close >= 0) {
                mode = code;
                atStart = false;
            }
        } else if (c == '/' && next == '*') {
            mode = block;
            run(2, BlockComment);
        } else if (c == '*' && atStart) {
            mode = statement;
            run(1, StatementComment);
        } else if (c == '"' || c == '\'') {
            mode = c == '"' ? doubleQuoted : singleQuoted;
            run(1, mode == doubleQuoted ? DoubleQuotedString : SingleQuotedString);
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            run(1, Default);
        } else if (c == ';') {
            atStart = true;
            run(1, Default);
        } else if (isLetter(c) || (c == '%' && isLetter(next))) {
            int k = i + 1;
            while (k < n && isWordByte(text[k])) {
                ++k;
            }
            const QByteArray lower = text.mid(i, k - i).toLower();
            const int style = c == '%' ? (listed(kMacroKeywords, lower) ? MacroKeyword : Default)
                              : listed(kKeywords, lower) ? Keyword
                                                         : Default;
            atStart = false;
            run(k - i, style);
        } else if (c >= '0' && c <= '9') {
            int k = i + 1;
            while (k < n && (isWordByte(text[k]) || text[k] == '.')) {
                ++k;
            }
            atStart = false;
            run(k - i, Number);
        } else {
            atStart = false;
            int k = i + 1;
            while (k < n && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) {
                ++k; // the rest of a multi-byte character
            }
            run(k - i, Default);
        }
    }
}

} // namespace tolvex
