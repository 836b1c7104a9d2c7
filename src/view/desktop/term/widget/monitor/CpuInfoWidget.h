#pragma once

#include "view/desktop/term/widget/monitor/ProcessDetailsSheet.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvex {

class CpuUsageHistoryChart;
class ProcessMonitorTable;
class SmoothProgressBar;
class StorageInfoCard;
class TermModel;

// The server monitor of the right panel: who and where, uptime and latency,
// the CPU history chart, the CPU and memory bars with their details, the disks
// and the busiest processes of one session. It only reads the session's
// fields; each section rebuilds when the field it reads is replaced.
class CpuInfoWidget : public QWidget {
    Q_OBJECT
public:
    explicit CpuInfoWidget(std::shared_ptr<TermModel> session, QWidget *parent = nullptr);
    // killProcess: how the process table's details end a process.
    CpuInfoWidget(std::shared_ptr<TermModel> session, ProcessDetailsSheet::Killer killProcess,
                  QWidget *parent = nullptr);
    // Shows another session; the detail flags stay as they are.
    void setTermModel(std::shared_ptr<TermModel> session);
    const std::shared_ptr<TermModel> &session() const { return termModel; }

    bool showCpuDetails() const { return _showCpuDetails; }
    bool showMemoryDetails() const { return _showMemoryDetails; }

    SmoothProgressBar *cpuBar() const { return _cpuBar; }
    SmoothProgressBar *memoryBar() const { return _memoryBar; }
    CpuUsageHistoryChart *chart() const { return _chart; }
    StorageInfoCard *storageCard() const { return _storage; }
    ProcessMonitorTable *processTable() const { return _processes; }
    QWidget *cpuDetails() const { return _cpuDetails; }
    QWidget *memoryDetails() const { return _memoryDetails; }

private:
    void _rebuildAll();
    void _rebuildHostBands();
    void _rebuildLatency();
    void _rebuildChart();
    void _rebuildBars();

    std::shared_ptr<TermModel> termModel;
    std::vector<QMetaObject::Connection> _watches;
    bool _showCpuDetails = false;
    bool _showMemoryDetails = false;

    QScrollArea *_scroll;
    QLabel *_user;
    QLabel *_ip;
    QLabel *_uptime;
    QLabel *_latency;
    QLabel *_noChart;
    QWidget *_chartBox;
    CpuUsageHistoryChart *_chart;
    SmoothProgressBar *_cpuBar;
    SmoothProgressBar *_memoryBar;
    QWidget *_cpuDetails;
    QWidget *_memoryDetails;
    std::vector<QLabel *> _cpuValues;
    std::vector<QLabel *> _memoryValues;
    StorageInfoCard *_storage;
    ProcessMonitorTable *_processes;
};

} // namespace tolvex
