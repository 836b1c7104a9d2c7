#pragma once

#include <memory>
#include <vector>

namespace tolvex {

class BoxAdapter;
class BoxStore;

// Registers the thirteen record adapters with their type ids, in start-up
// order. Run once, before any box is opened.
void registerBoxAdapters(BoxStore &store);

// The same adapters, new, in that order (StoredRecordAdapters.cpp, which
// needs no store: the box decoder's fuzz target links it alone).
std::vector<std::shared_ptr<const BoxAdapter>> storedRecordAdapters();

} // namespace tolvex
