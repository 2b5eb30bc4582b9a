#pragma once

#include <QWidget>

#include "model/CollectionRun.h"

namespace quillon::gui {

// "复制完成！": the numbers of a run at its end, in the lower right corner of
// the screen, until the user closes it.
class SummaryWindow : public QWidget {
    Q_OBJECT

  public:
    // `failedList`: the list file of the items that got no row; when given,
    // a button offers to load them into the item list.
    explicit SummaryWindow(const model::RunCounters& counters, const QString& failedList = {},
                           QWidget* parent = nullptr);

    // The number lines, top to bottom: total, successes, failures, and the
    // pictures that could not be saved when there were any.
    QStringList lines() const;

  signals:
    // "导入失败的宝贝" was pressed.
    void loadFailedItemsRequested(const QString& failedList);

  private:
    QStringList m_lines;
};

} // namespace quillon::gui
