/*
 * A line edit that shows a hint for the current collect mode as its real text, not as a Qt
 * placeholder. Losing focus while empty writes the hint, asking m_mode at that moment. A left
 * click on any hint clears it before QLineEdit handles the press.
 */
#include "AddressBox.h"

#include <QMouseEvent>

#include "QtText.h"

namespace quillon::gui {

using acquisition::CollectMode;

AddressBox::AddressBox(std::function<CollectMode()> mode, QWidget* parent)
    : QLineEdit(parent), m_mode(std::move(mode)) {
    setObjectName(QStringLiteral("addressBox"));
}

QString AddressBox::placeholderFor(CollectMode mode) {
    switch (mode) {
    case CollectMode::Single:
        return qtText("请输入宝贝地址");
    case CollectMode::Category:
        return qtText("请输入列表地址");
    case CollectMode::Store:
        return qtText("请输入店铺地址");
    // None yields an empty string, so an empty box stays empty in that mode.
    case CollectMode::None:
        break;
    }
    return {};
}

// All three hints are tested, so a hint written under an earlier mode is still recognised after
// the mode changes.
bool AddressBox::isPlaceholder(const QString& text) {
    return text == placeholderFor(CollectMode::Single) ||
           text == placeholderFor(CollectMode::Category) ||
           text == placeholderFor(CollectMode::Store);
}

void AddressBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isPlaceholder(text()))
        clear();
    QLineEdit::mousePressEvent(event);
}

void AddressBox::focusOutEvent(QFocusEvent* event) {
    if (text().isEmpty())
        setText(placeholderFor(m_mode()));
    QLineEdit::focusOutEvent(event);
}

} // namespace quillon::gui
