#pragma once

namespace tolvex {

// Shows the terminal page's new features in the carousel.
void showTermNewFeatures();

} // namespace tolvex
