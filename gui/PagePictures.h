#pragma once

#include <QPixmap>
#include <QSize>

#include "ToolbarButton.h"

namespace quillon::gui {

// The program's own pictures, drawn at run time so that no binary file is
// carried: one per toolbar button and one banner picture per page, named by
// the toolbar button that shows it (Exit has none). A value out of range
// gives an empty pixmap.
QPixmap toolbarPicture(ToolbarButton button, QSize size = QSize(40, 40));
QPixmap bannerPicture(ToolbarButton page, QSize size = QSize(1000, 38));

// The window icon (also the notification icon).
QPixmap programIcon(QSize size = QSize(32, 32));

} // namespace quillon::gui
