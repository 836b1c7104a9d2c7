#pragma once

namespace tolvex {

// Which of the terminal page's two panes: the main one on the left, the split one beside it.
enum class PaneIndex { Main = 0, Split = 1 };

} // namespace tolvex
