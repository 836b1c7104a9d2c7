#pragma once

class QsciLexerBash;

namespace tolvex {

// The application's shell colours on a bash lexer, for a dark or a light
// paper, in a monospace font of the given pixel size.
void colourShellLexer(QsciLexerBash *lexer, bool dark, int pixelSize);

} // namespace tolvex
