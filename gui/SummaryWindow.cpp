/*
 * Builds the end-of-run summary. The window is always on top, has a fixed size and is deleted when
 * closed. It shows one label per counter line and may add a button that sends the failed list
 * through loadFailedItemsRequested and then closes. It places itself near the lower right corner
 * of the primary screen.
 */
#include "SummaryWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "QtText.h"

namespace quillon::gui {
namespace {

// The height added for each row beyond the base three counter lines.
constexpr int kExtraLineHeight = 26;

} // namespace

SummaryWindow::SummaryWindow(const model::RunCounters& counters, const QString& failedList,
                             QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("summaryWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qtText("复制完成！"));
    m_lines = {qtText("下载总数： ") + QString::number(counters.total),
               qtText("成功下载： ") + QString::number(counters.successCount),
               qtText("下载失败： ") + QString::number(counters.failureCount)};
    if (counters.pictureFailures > 0)
        m_lines.append(qtText("图片保存失败： ") + QString::number(counters.pictureFailures));
    // The button needs both a list and at least one failure; an empty list with failures shows no
    // button.
    const bool offerFailed = !failedList.isEmpty() && counters.failureCount > 0;
    // Each line or button more than the usual three lines makes the window
    // that much taller.
    const int extraRows = static_cast<int>(m_lines.size() - 3) + (offerFailed ? 1 : 0);
    // With picture failures and the button, extraRows is (4−3)+1 = 2, so the height is 148 + 2·26
    // = 200.
    setFixedSize(212, 148 + kExtraLineHeight * extraRows);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(qtText("复制已经完成："), this));
    for (const QString& line : m_lines)
        layout->addWidget(new QLabel(line, this));
    if (offerFailed) {
        auto* load = new QPushButton(qtText("导入失败的宝贝"), this);
        load->setObjectName(QStringLiteral("loadFailedButton"));
        load->setToolTip(failedList);
        connect(load, &QPushButton::clicked, this, [this, failedList] {
            emit loadFailedItemsRequested(failedList);
            close();
        });
        layout->addWidget(load);
    }

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // 10 px from the right edge and 30 px above the bottom of the whole screen geometry.
        move(area.width() - width() - 10, area.height() - height() - 30);
    }
}

QStringList SummaryWindow::lines() const {
    return m_lines;
}

} // namespace quillon::gui
