#pragma once

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

namespace tolvex::bench {

// Writes `size` random bytes to `f` (open for writing): nothing compresses,
// and nothing repeats within a packet. False when a write failed.
inline bool writeRandom(QFile &f, qint64 size, quint32 seed) {
    QByteArray block(8 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator g(seed);
    g.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    for (qint64 at = 0; at < size; at += block.size()) {
        const qint64 n = std::min<qint64>(block.size(), size - at);
        if (f.write(block.constData(), n) != n) {
            return false;
        }
    }
    return true;
}

} // namespace tolvex::bench
