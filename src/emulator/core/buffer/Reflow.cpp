#include "emulator/core/buffer/Reflow.h"

#include <deque>

namespace tolvex::emu {
namespace {

using Ptr = Reflow::Ptr;

// The line being filled at the target width.
struct LineBuilder {
    int width;
    const Reflow::NewLine &newLine;
    Ptr result;
    int filled = 0;

    BufferLine &line()
    {
        if (!result)
            result = newLine(width);
        return *result;
    }
    void setBuffer(Ptr line, int count)
    {
        result = std::move(line);
        filled = count;
    }
    Ptr take(bool wrapped)
    {
        Ptr r = std::move(result);
        if (!r)
            r = newLine(width);
        r->isWrapped = wrapped;
        filled = 0;
        return r;
    }
};

// One logical line being re-wrapped.
class LineReflow {
public:
    // Only the last `keep` lines of the result can be kept: older finished
    // lines are let go as soon as they are made, so a long logical line poured
    // into a narrow width never holds more than that many lines at once.
    LineReflow(int oldWidth, int newWidth, const Reflow::NewLine &newLine, const Reflow::Discard &discard,
               std::size_t keep, const std::vector<const CellAnchor *> &marks)
        : _oldWidth(oldWidth)
        , _newWidth(newWidth)
        , _discard(discard)
        , _keep(std::max<std::size_t>(keep, 1))
        , _builder{newWidth, newLine, nullptr, 0}
        , _marks(marks)
    {
    }

    void add(Ptr line)
    {
        int t = line->getTrimmedLength(_oldWidth);
        // A mark counts as text up to its column: on an empty continuation
        // line it still sits where the text before it ends.
        bool marked = false;
        for (const CellAnchor *m : _marks) {
            if (m->line() == line.get()) {
                t = std::max(t, std::min(m->x, _oldWidth));
                marked = true;
            }
        }
        if (t == 0 && !(marked && _builder.filled > 0)) {
            // An empty line inside a logical line waits until the text before
            // it is finished, so lines never change order.
            if (_builder.filled > 0)
                _deferred.push_back(std::move(line));
            else
                _output.push_back(std::move(line));
            return;
        }
        if (_output.empty() && _builder.filled == 0) {
            BufferLine *raw = line.get();
            if (_newWidth >= _oldWidth) {
                raw->resize(_newWidth);
                _builder.setBuffer(std::move(line), t);
            } else {
                _output.push_back(std::move(line));
                // The line is the source of the copies below: it may not be let go before they are done.
                _pinned = raw;
                if (t > _newWidth) {
                    const int s = raw->getWidth(_newWidth - 1) == 2 ? _newWidth - 1 : _newWidth;
                    _addPart(*raw, s, t);
                }
                raw->resize(_newWidth);
                _pinned = nullptr;
            }
            if (raw->getWidth(_newWidth - 1) == 2)
                raw->setCellData(_newWidth - 1, CellData::empty());
            _trim();
            return;
        }
        _addPart(*line, 0, t);
        _discard(std::move(line));
    }

    void finish(std::vector<Ptr> &result)
    {
        if (_builder.filled > 0)
            _output.push_back(_builder.take(!_output.empty()));
        for (auto &l : _deferred) {
            l->isWrapped = true;
            _output.push_back(std::move(l));
        }
        _trim();
        for (auto &l : _output)
            result.push_back(std::move(l));
    }

private:
    void _emit(Ptr line)
    {
        _output.push_back(std::move(line));
        _trim();
    }

    // Lets go of the oldest finished lines beyond what can be kept. A pinned
    // line (always the oldest) waits for the trim after its copies are done.
    void _trim()
    {
        while (_output.size() - (_pinned ? 1 : 0) > _keep) {
            auto oldest = _output.begin();
            if (oldest->get() == _pinned)
                ++oldest;
            _discard(std::move(*oldest));
            _output.erase(oldest);
        }
    }

    void _moveAnchors(BufferLine &source, int lo, int hi, int shift)
    {
        if (source.anchors().empty())
            return;
        const std::vector<CellAnchor *> snapshot = source.anchors();
        for (CellAnchor *a : snapshot) {
            if (a->x >= lo && a->x <= hi)
                a->reparent(&_builder.line(), a->x + shift);
        }
    }

    void _addPart(BufferLine &source, int from, int to)
    {
        int left = to - from;
        while (left > 0) {
            const int room = _newWidth - _builder.filled;
            if (room <= 0) {
                _emit(_builder.take(!_output.empty()));
                continue;
            }
            const bool fills = left >= room;
            int copy = fills ? room : left;
            if (fills && source.getWidth(from + copy - 1) == 2)
                --copy;
            if (copy == 0 && _builder.filled == 0) {
                // One column cannot hold a wide character: it is placed as a
                // one-cell character, so the reflow always makes progress.
                const int span = std::min(2, left);
                BufferLine &target = _builder.line();
                _moveAnchors(source, from, from + span - 1, -from + _builder.filled);
                target.copyFrom(source, from, 0, 1);
                std::uint32_t &content = target.words()[3];
                content = CellContent::make(CellContent::codePoint(content), 1);
                _builder.filled = 1;
                from += span;
                left -= span;
                _emit(_builder.take(!_output.empty()));
                continue;
            }
            BufferLine &target = _builder.line();
            _moveAnchors(source, from, from + copy, -from + _builder.filled);
            target.copyFrom(source, from, _builder.filled, copy);
            _builder.filled += copy;
            from += copy;
            left -= copy;
            if (fills)
                _emit(_builder.take(!_output.empty()));
        }
        if (!source.anchors().empty()) {
            const std::vector<CellAnchor *> snapshot = source.anchors();
            for (CellAnchor *a : snapshot) {
                if (a->x >= to)
                    a->reparent(&_builder.line(), a->x - to + _builder.filled);
            }
        }
    }

    int _oldWidth;
    int _newWidth;
    const Reflow::Discard &_discard;
    std::size_t _keep;
    LineBuilder _builder;
    const std::vector<const CellAnchor *> &_marks;
    const BufferLine *_pinned = nullptr;
    std::deque<Ptr> _output;
    std::vector<Ptr> _deferred;
};

} // namespace

std::vector<Ptr> Reflow::reflow(std::vector<Ptr> lines, int oldWidth, int newWidth, const NewLine &newLine,
                                const Discard &discard, std::size_t keepLast,
                                const std::vector<const CellAnchor *> &marks)
{
    const std::size_t n = lines.size();
    // Logical lines start at every line that is not a wrapped continuation.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0 || !lines[i]->isWrapped)
            starts.push_back(i);
    }
    std::vector<std::vector<Ptr>> parts;
    std::size_t made = 0;
    std::size_t end = n;
    std::size_t k = starts.size();
    while (k > 0 && made < keepLast) {
        const std::size_t begin = starts[--k];
        LineReflow logical(oldWidth, newWidth, newLine, discard, keepLast - made, marks);
        for (std::size_t i = begin; i < end; ++i)
            logical.add(std::move(lines[i]));
        std::vector<Ptr> part;
        logical.finish(part);
        made += part.size();
        parts.push_back(std::move(part));
        end = begin;
    }
    // Lines older than what will be kept leave without being re-wrapped.
    for (std::size_t i = 0; i < end; ++i)
        discard(std::move(lines[i]));
    std::vector<Ptr> result;
    result.reserve(made);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        for (auto &l : *it)
            result.push_back(std::move(l));
    }
    for (auto &l : result)
        l->resize(newWidth);
    return result;
}

} // namespace tolvex::emu
