// The load sampler and the system-state row of the device check.
#include "live/livecheckdialog.h"
#include "ui_livecheckdialog.h"

#include <QThread>

#include "core/duetimer.h"
#include "core/logging.h"
#include "platform/sysload/sysload.h"
#include "services/qpingserver.h"

namespace zorv {

void LiveCheckDialog::startSampler()
{
    if (m_sampler || m_closeStepsDone)
        return;
    m_sampling = true;
    // The first sample is due an interval after this call, not after the thread got going:
    // a thread that starts late (a busy machine) must not push the first sample back.
    const qint64 started = DueTimer::defaultNowMs();
    m_sampler = QThread::create([this, started] { samplerLoop(started); });
    m_sampler->setObjectName(QStringLiteral("devcheck-sampler"));
    m_sampler->start(QThread::InheritPriority);
}

void LiveCheckDialog::stopSampler()
{
    m_sampling = false;
    if (!m_sampler)
        return;
    m_sampler->quit();
    m_sampler->wait();
    delete m_sampler;
    m_sampler = nullptr;
}

bool LiveCheckDialog::samplerPause(int ms)
{
    const qint64 from = DueTimer::defaultNowMs();
    while (m_sampling) {
        const qint64 left = ms - (DueTimer::defaultNowMs() - from);
        if (left <= 0)
            return true;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, m_options.samplerPollMs)));
    }
    return false;
}

// Sampler thread.
void LiveCheckDialog::samplerLoop(qint64 started)
{
    const std::shared_ptr<SysLoad> load = m_options.load;
    // On the clock of the waits, which tests hold.
    while (m_sampling) {
        if (DueTimer::defaultNowMs() - started < m_options.samplerIntervalMs) {
            QThread::msleep(static_cast<unsigned long>(m_options.samplerPollMs));
            continue;
        }
        ZLOG << "----开始获取数据-----------------------";
        started = DueTimer::defaultNowMs();
        const CpuTimes before = load->readCpuTimes();
        // A close during the sample ends it here instead of after the full span.
        if (!samplerPause(m_options.sampleSpanMs))
            break;
        const CpuTimes after = load->readCpuTimes();
        const int cpu = SysLoad::cpuPercent(before, after);
        const int mem = load->memoryPercent();
        emit SigMemAndCpu(cpu, mem);
        if (m_pingServer)
            emit SigNetStauts(m_pingServer->NetState());
    }
    emit SigQuitThread();
    ZLOG << "----线程退出了-----------------------";
}

void LiveCheckDialog::handleMemAndCpu(int iCpu, int iMem)
{
    ui->label_memory->setText(QStringLiteral("内存已用：%1%").arg(iMem));
    ui->label_CPU->setText(QStringLiteral("CPU已用：%1%").arg(iCpu));
    const bool good = iCpu < 70 || iMem < 85;
    setStatusPicture(ui->label_17, good);
    ui->label_CheckRes->setText(good ? QStringLiteral("系统状态良好") : QStringLiteral("系统状态一般"));
    const QString colour = good ? QStringLiteral("rgba(0,196,78,1)") : QStringLiteral("rgba(255,0,0,1)");
    ui->label_CheckRes->setStyleSheet(
        QStringLiteral("width: 84px;height: 20px;font-size: 14px;font-family: PingFang SC;font-weight: bold;"
                       "line-height: 20px;opacity: 1;color: %1;")
            .arg(colour));
}

void LiveCheckDialog::handelQuitThread()
{
}

} // namespace zorv
