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

    BufferLine &line() {
        if (!result)
            result = newLine(width);
        return *result;
    }
    void setBuffer(Ptr line, int count) {
        result = std::move(line);
        filled = count;
    }
    Ptr take(bool wrapped) {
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
               std::size_t keep)
        : _oldWidth(oldWidth), _newWidth(newWidth), _discard(discard),
          _keep(std::max<std::size_t>(keep, 1)), _builder{newWidth, newLine, nullptr, 0} {}

    // minLength: cells of the line that are text even where blank; marked:
    // a mark sits on the line.
    void add(Ptr line, int minLength = 0, bool marked = false) {
        const int t = std::max(line->getTrimmedLength(_oldWidth), minLength);
        // A scroll-back line stores no trailing blanks; those counted as text are read from it.
        if (t > line->length())
            line->resize(t);
        // A marked line is never passed through as empty once text came
        // before it: the mark sits where that text ends.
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

    void finish(std::vector<Ptr> &result) {
        if (_builder.filled > 0) {
            _output.push_back(_builder.take(!_output.empty()));
        } else if (_builder.result && !_builder.result->anchors().empty() && !_output.empty()) {
            // The text ended by filling its last line exactly: anchors past
            // its end go to the end of that line, not onto a line never made.
            const std::vector<CellAnchor *> snapshot = _builder.result->anchors();
            for (CellAnchor *a : snapshot)
                a->reparent(_output.back().get(), _newWidth);
        }
        for (auto &l : _deferred) {
            l->isWrapped = true;
            _output.push_back(std::move(l));
        }
        _trim();
        for (auto &l : _output)
            result.push_back(std::move(l));
    }

private:
    void _emit(Ptr line) {
        _output.push_back(std::move(line));
        _trim();
    }

    // Lets go of the oldest finished lines beyond what can be kept. A pinned
    // line (always the oldest) waits for the trim after its copies are done.
    void _trim() {
        while (_output.size() - (_pinned ? 1 : 0) > _keep) {
            auto oldest = _output.begin();
            if (oldest->get() == _pinned)
                ++oldest;
            _discard(std::move(*oldest));
            _output.erase(oldest);
        }
    }

    void _moveAnchors(BufferLine &source, int lo, int hi, int shift) {
        if (source.anchors().empty())
            return;
        const std::vector<CellAnchor *> snapshot = source.anchors();
        for (CellAnchor *a : snapshot) {
            if (a->x >= lo && a->x <= hi)
                a->reparent(&_builder.line(), a->x + shift);
        }
    }

    void _addPart(BufferLine &source, int from, int to) {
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
    const BufferLine *_pinned = nullptr;
    std::deque<Ptr> _output;
    std::vector<Ptr> _deferred;
};

// The cells of a row that its continuation follows: all of them, but for a
// last cell left empty because a wide character did not fit there.
int continuedCells(const BufferLine &row, const BufferLine &next, int width) {
    const bool lastEmpty = width - 1 >= row.length() || row.getContent(width - 1) == 0;
    const bool wideNext = next.length() > 0 && next.getWidth(0) == 2;
    return lastEmpty && wideNext ? width - 1 : width;
}

} // namespace

std::vector<Ptr> Reflow::reflow(std::vector<Ptr> lines, int oldWidth, int newWidth, const NewLine &newLine,
                                const Discard &discard, std::size_t keepLast,
                                const std::vector<const CellAnchor *> &marks) {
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
        LineReflow logical(oldWidth, newWidth, newLine, discard, keepLast - made);
        // In the logical line that holds a mark, the blanks before the mark
        // are text too: the remote side wrote or moved over them, and the
        // mark must keep its offset through any number of reflows.
        std::size_t lastMark = SIZE_MAX;
        for (std::size_t i = begin; i < end; ++i) {
            for (const CellAnchor *m : marks) {
                if (m && m->line() == lines[i].get())
                    lastMark = i;
            }
        }
        for (std::size_t i = begin; i < end; ++i) {
            int minLength = 0;
            bool marked = false;
            if (lastMark != SIZE_MAX && i < lastMark)
                minLength = continuedCells(*lines[i], *lines[i + 1], oldWidth);
            for (const CellAnchor *m : marks) {
                if (m && m->line() == lines[i].get()) {
                    minLength = std::max(minLength, std::clamp(m->x, 0, oldWidth));
                    marked = true;
                }
            }
            logical.add(std::move(lines[i]), minLength, marked);
        }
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
