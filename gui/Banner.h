#pragma once

#include <QWidget>

#include "ToolbarButton.h"

class QLabel;

namespace quillon::gui {

// The band under the toolbar: a picture for the page shown and a one-line
// description on it.
class Banner : public QWidget {
    Q_OBJECT

  public:
    explicit Banner(QWidget* parent = nullptr);

    // `page` is the toolbar button whose page is shown.
    void setPage(ToolbarButton page, const QString& description);
    QString description() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ToolbarButton m_page = ToolbarButton::Start;
    QLabel* m_description = nullptr;
};

} // namespace quillon::gui
