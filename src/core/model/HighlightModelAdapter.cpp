/*
 * Turns a highlight rule into five numbered box fields and back. A member must keep one index in
 * write, in read and in HighlightModel's RecordTable.
 */
#include "core/model/HighlightModelAdapter.h"

namespace tolvex {

std::vector<BoxField> HighlightModelAdapter::write(const HighlightModel &r) const {
    return {{0, r.id}, {1, r.name}, {2, r.regex}, {3, r.color}, {4, r.createdAt}};
}

std::shared_ptr<HighlightModel> HighlightModelAdapter::read(const BoxFields &f) const {
    auto h = std::make_shared<HighlightModel>();
    h->id = f.text(0);
    h->name = f.text(1);
    h->regex = f.text(2);
    h->color = f.text(3);
    h->createdAt = f.dateTime(4);
    return h;
}

} // namespace tolvex
