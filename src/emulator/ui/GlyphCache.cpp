#include "emulator/ui/GlyphCache.h"

namespace tolvex::emu {

const CachedGlyph *GlyphCache::get(const GlyphKey &key) {
    auto it = _map.find(key);
    if (it == _map.end())
        return nullptr;
    if (it->second != _order.begin())
        _order.splice(_order.begin(), _order, it->second);
    return &it->second->second;
}

const CachedGlyph &GlyphCache::put(const GlyphKey &key, const CachedGlyph &glyph) {
    auto it = _map.find(key);
    if (it != _map.end()) {
        it->second->second = glyph;
        _order.splice(_order.begin(), _order, it->second);
        return it->second->second;
    }
    _order.emplace_front(key, glyph);
    _map.emplace(key, _order.begin());
    if (static_cast<int>(_map.size()) > kCapacity) {
        _map.erase(_order.back().first);
        _order.pop_back();
    }
    return _order.front().second;
}

void GlyphCache::clear() {
    _map.clear();
    _order.clear();
}

} // namespace tolvex::emu
