#pragma once

#include <QWidget>

#include "model/CollectionRun.h"

class QLabel;
class QProgressBar;

namespace quillon::gui {

// The status bar's view of a run: what it is doing, and items done of the
// total.
class RunProgress : public QWidget {
    Q_OBJECT

  public:
    enum class State {
        Ready,    // no run yet
        Copying,  // workers are taking items
        Paused,   // held at their checkpoints
        Stopped,  // stopped by the user: no data file
        Finished, // ended by itself; its data file is being or has been written
    };

    explicit RunProgress(QWidget* parent = nullptr);

    // `kept`: the items a stopped run keeps for a continued one.
    void showRun(State state, const model::RunCounters& counters, int kept = 0);
    QString text() const;

  private:
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
};

} // namespace quillon::gui
