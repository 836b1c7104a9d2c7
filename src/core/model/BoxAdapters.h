#pragma once

namespace tolvex {

class BoxStore;

// Registers the thirteen record adapters with their type ids, in start-up
// order. Run once, before any box is opened.
void registerBoxAdapters(BoxStore &store);

} // namespace tolvex
