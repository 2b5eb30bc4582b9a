/*
 * A widget that paints the picture for the stored page stretched over its whole area. A white
 * label sits on top, in a horizontal layout with 12-pixel side margins. setPage stores the page,
 * sets the text and schedules a repaint.
 */
#include "Banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "PagePictures.h"

namespace quillon::gui {

Banner::Banner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("banner"));
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("bannerDescription"));
    m_description->setStyleSheet(QStringLiteral("color: white;"));
    // 38 pixels high, or what a large desktop font needs for its line.
    setFixedHeight(std::max(38, m_description->fontMetrics().height() + 4));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(m_description);
}

void Banner::setPage(ToolbarButton page, const QString& description) {
    m_page = page;
    m_description->setText(description);
    update();
}

QString Banner::description() const {
    return m_description->text();
}

void Banner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The picture is asked for at the widget's current size on every paint.
    painter.drawPixmap(rect(), bannerPicture(m_page, size()));
}

} // namespace quillon::gui
