/*
 * Shows a run's state in the status bar as a label and a progress bar that showRun rebuilds from
 * the counters on every call. The bar is hidden while Ready, and the label wording depends on the
 * state; only Stopped uses the kept count.
 */
#include "RunProgress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include "QtText.h"

namespace quillon::gui {

RunProgress::RunProgress(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("runProgress"));
    m_label = new QLabel(this);
    m_bar = new QProgressBar(this);
    m_bar->setFixedWidth(180);
    m_bar->setTextVisible(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    // Starts in Ready, so the bar is hidden and the label reads "就绪" until the first run reports.
    showRun(State::Ready, {});
}

void RunProgress::showRun(State state, const model::RunCounters& counters, int kept) {
    const int total = counters.total;
    // Clamped so the bar never overshoots; for example total 10 and itemsDone 12 show 10 / 10.
    const int done = std::min(counters.itemsDone, total);
    // A total of 0 would give the range 0..0, which QProgressBar draws as a busy indicator; the
    // maximum of at least 1 keeps an empty bar instead.
    m_bar->setRange(0, std::max(total, 1));
    m_bar->setValue(done);
    m_bar->setVisible(state != State::Ready);
    switch (state) {
    case State::Ready:
        m_label->setText(qtText("就绪"));
        break;
    case State::Copying:
        m_label->setText(qtText("正在复制：%1 / %2").arg(done).arg(total));
        break;
    case State::Paused:
        m_label->setText(qtText("已暂停：%1 / %2").arg(done).arg(total));
        break;
    case State::Stopped:
        m_label->setText(qtText("已停止：%1 / %2，没有生成数据文件，已保存的 %3 个宝贝可以接着采集")
                             .arg(done)
                             .arg(total)
                             .arg(kept));
        break;
    case State::Finished:
        m_label->setText(
            qtText("已复制：%1 / %2（成功 %3）").arg(done).arg(total).arg(counters.successCount));
        break;
    }
}

QString RunProgress::text() const {
    return m_label->text();
}

} // namespace quillon::gui
