#pragma once

#include <QColor>
#include <QIcon>

namespace tolvex {

// Small line icons of the terminal page, drawn rather than shipped.
enum class TermIconKind { chevronLeft, chevronRight, menu, plus, close, search, chart, terminal, play, pause, check };

QIcon termIcon(TermIconKind kind, const QColor &color, int size = 20);

} // namespace tolvex
