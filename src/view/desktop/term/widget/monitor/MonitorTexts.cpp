#include "view/desktop/term/widget/monitor/MonitorTexts.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <array>
#include <charconv>

namespace tolvex {

namespace {
const QString kUnknown = QStringLiteral("未知");
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kGreen(0x43, 0xA0, 0x47);
const QColor kOrange(0xFB, 0x8C, 0x00);
const QColor kRed(0xE5, 0x39, 0x35);
const QColor kBlue(0x1E, 0x88, 0xE5);
const QColor kPurple(0x8E, 0x24, 0xAA);

QString oneDecimal(double v) { return QString::number(v, 'f', 1); }
} // namespace

QString MonitorTexts::cpuPercent(double value) {
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    QString text = QString::fromLatin1(buf.data(), static_cast<int>(r.ptr - buf.data()));
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')) &&
        !text.contains(QLatin1Char('i'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

QString MonitorTexts::latency(std::optional<int> replyMs) {
    if (!replyMs || *replyMs < 1) {
        return QStringLiteral("- ms");
    }
    return QString::number(*replyMs) + QStringLiteral(" ms");
}

QString MonitorTexts::formatKBRounded(qint64 kib) {
    if (kib < 1024) {
        return QString::number(kib) + QStringLiteral(" KB");
    }
    if (kib >= 1048576) {
        return oneDecimal(static_cast<double>(kib) / 1048576.0) + QStringLiteral(" GB");
    }
    return oneDecimal(static_cast<double>(kib) / 1024.0) + QStringLiteral(" MB");
}

std::optional<double> MonitorTexts::usedRatio(qint64 size, qint64 available) {
    if (size == 0) {
        return std::nullopt;
    }
    return static_cast<double>(size - available) / static_cast<double>(size);
}

QColor MonitorTexts::diskColor(std::optional<double> ratio) {
    struct Row {
        double from;
        QRgb colour;
    };
    static constexpr std::array<Row, 5> kRows{
        {{0.9, 0xFF2E63}, {0.8, 0xFF4500}, {0.6, 0xFFA500}, {0.4, 0xFFFF66}, {0.2, 0x00FF7F}}};
    if (ratio) {
        for (const Row &row : kRows) {
            if (*ratio >= row.from) {
                return QColor::fromRgb(row.colour);
            }
        }
    }
    return QColor::fromRgb(0x00FA9A);
}

std::vector<std::pair<QString, std::vector<CpuUsagePoint>>>
MonitorTexts::chartSeries(const std::map<QString, std::vector<CpuUsagePoint>> &history) {
    std::vector<std::pair<QString, std::vector<CpuUsagePoint>>> out;
    out.reserve(history.size());
    if (auto avg = history.find(QStringLiteral("avg")); avg != history.end()) {
        out.emplace_back(avg->first, avg->second);
    }
    // std::map<QString> already orders by UTF-16 code units: cpu10 before cpu2.
    for (const auto &[key, points] : history) {
        if (key != QLatin1String("avg")) {
            out.emplace_back(key, points);
        }
    }
    return out;
}

QColor MonitorTexts::paletteColor(const QString &key) {
    static constexpr std::array<QRgb, 9> kPalette{0x517DF4, 0x44E8DA, 0x46ADC5, 0x04876F, 0x1E90FF,
                                                  0x7DF9FF, 0x8A2BE2, 0x9400D3, 0xFF00FF};
    // Seed 0: the same key keeps its colour for the whole run (and across runs).
    return QColor::fromRgb(kPalette[qHash(key, 0) % kPalette.size()]);
}

QString MonitorTexts::seriesName(const QString &key) {
    return key == QLatin1String("avg") ? QStringLiteral("平均占用") : key;
}

QString MonitorTexts::tooltipLine(const QString &key, const CpuUsagePoint &point) {
    const QString time = QDateTime::fromSecsSinceEpoch(point.time).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    return seriesName(key) + QStringLiteral(": ") + oneDecimal(point.usage) + QStringLiteral("% (") + time +
           QLatin1Char(')');
}

QString MonitorTexts::processMemory(const TopProcess &p) {
    if (p.mem_usage) {
        return oneDecimal(static_cast<double>(*p.mem_usage) / 1000.0) + QLatin1Char('M');
    }
    return oneDecimal(p.mem) + QLatin1Char('%');
}

QString MonitorTexts::processCpu(const TopProcess &p) { return oneDecimal(p.cpu) + QLatin1Char('%'); }

QString MonitorTexts::byteSize(std::optional<qint64> bytes) {
    const qint64 b = bytes.value_or(0);
    const auto d = static_cast<double>(b);
    if (b >= 1073741824) {
        return oneDecimal(d / 1073741824.0) + QStringLiteral(" GB");
    }
    if (b >= 1048576) {
        return oneDecimal(d / 1048576.0) + QStringLiteral(" MB");
    }
    if (b >= 1024) {
        return oneDecimal(d / 1024.0) + QStringLiteral(" KB");
    }
    return QString::number(b) + QStringLiteral(" B");
}

QColor MonitorTexts::loadColor(double percent) {
    if (percent > 80) {
        return kRed;
    }
    if (percent > 50) {
        return kOrange;
    }
    return kGreen;
}

namespace {
struct StateRow {
    std::vector<const char *> names;
    QColor colour;
    const char *meaning;
};

const StateRow *findState(const std::optional<QString> &state) {
    static const std::vector<StateRow> kStates{
        {{"running", "r"}, kGreen, "运行中"},         {{"sleeping", "s"}, kBlue, "睡眠中"},
        {{"disk sleep", "d"}, kOrange, "磁盘睡眠"},   {{"stopped", "t"}, kPurple, "已停止"},
        {{"zombie", "z"}, kRed, "僵尸进程"},          {{"tracing stop"}, kGrey, "被跟踪/停止"},
        {{"x", "dead", "x (dead)"}, kGrey, "已终止"}, {{"wakekill", "k"}, kGrey, "唤醒后终止"},
        {{"waking", "w"}, kGrey, "正在唤醒"},         {{"parked", "p"}, kGrey, "已挂起"},
    };
    if (!state) {
        return nullptr;
    }
    const QString lower = state->toLower();
    for (const StateRow &row : kStates) {
        for (const char *name : row.names) {
            if (lower == QLatin1String(name)) {
                return &row;
            }
        }
    }
    return nullptr;
}
} // namespace

QColor MonitorTexts::stateColor(const std::optional<QString> &state) {
    const StateRow *row = findState(state);
    return row ? row->colour : kGrey;
}

QString MonitorTexts::stateMeaning(const std::optional<QString> &state) {
    const StateRow *row = findState(state);
    return row ? QString::fromUtf8(row->meaning) : QStringLiteral("未知状态");
}

QString MonitorTexts::orUnknown(const std::optional<QString> &v) { return v ? *v : kUnknown; }
QString MonitorTexts::orUnknown(const std::optional<qint64> &v) { return v ? QString::number(*v) : kUnknown; }

QString MonitorTexts::processDetails(const TopProcess &p) {
    const std::vector<std::pair<const char *, QString>> lines{
        {"进程详情: ", p.name},
        {"PID: ", QString::number(p.pid)},
        {"用户: ", orUnknown(p.user)},
        {"父进程ID: ", orUnknown(p.ppid)},
        {"内存使用: ", processMemory(p)},
        {"CPU 使用: ", processCpu(p)},
        {"状态: ", orUnknown(p.state)},
        {"线程数: ", orUnknown(p.threads)},
        {"命令行: ", p.decodedCmd()},
        {"执行路径: ", orUnknown(p.exe)},
        {"I/O读取流量: ", byteSize(p.read_bytes)},
        {"I/O写入流量: ", byteSize(p.write_bytes)},
        {"文件描述符数量: ", orUnknown(p.fd_count)},
    };
    QString out;
    for (const auto &[label, value] : lines) {
        out += QString::fromUtf8(label) + value + QLatin1Char('\n');
    }
    return out;
}

} // namespace tolvex
