#pragma once

#include <QWidget>

#include "ToolbarButton.h"

class QToolButton;

namespace quillon::gui {

// The strip of seven picture buttons above the pages. A click raises
// pageChosen with its button. The button of the page shown stays checked.
class PageToolbar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kButtonCount = static_cast<int>(kToolbarButtons.size());

    explicit PageToolbar(QWidget* parent = nullptr);

    static QString caption(ToolbarButton button);
    QToolButton* button(ToolbarButton button) const;

    // Marks the button of the page shown; Exit shows no page and marks none.
    void markPage(ToolbarButton page);

  signals:
    void pageChosen(ToolbarButton button);

  private:
    QToolButton* m_buttons[kButtonCount] = {};
};

} // namespace quillon::gui
