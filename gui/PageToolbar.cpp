/*
 * Builds the strip of page buttons above the pages: one QToolButton per entry of kToolbarButtons,
 * each with its caption under a drawn picture, kept in m_buttons at the index placeOf gives. A
 * click only emits pageChosen; the owner is expected to answer with markPage, which leaves exactly
 * the shown page's button checked. The strip paints its own dark blue background and a style sheet
 * for hover, pressed and checked states, so white captions stay readable.
 */
#include "PageToolbar.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "PagePictures.h"
#include "QtText.h"

namespace quillon::gui {
namespace {

// The strip's own colours: the platform's hover and pressed panels are light
// and would swallow the white captions.
const char* const kButtonStyle = "QToolButton { color: white; border: 1px solid transparent;"
                                 " padding: 0px;"
                                 " border-radius: 3px; background: transparent; }"
                                 "QToolButton:hover { background: #2e5c9c;"
                                 " border-color: #5a86c4; }"
                                 "QToolButton:pressed { background: #142d52; }"
                                 "QToolButton:checked { background: #11284a;"
                                 " border-color: #f0a020; }";

} // namespace

PageToolbar::PageToolbar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageToolbar"));
    // 64 pixels high (buttons of 65 x 58 and the margins), or more where a
    // large desktop font needs it: the captions are never cut.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without auto-fill the Window colour set below would not be painted and the parent's
    // background would show through the strip.
    setAutoFillBackground(true);
    QPalette strip = palette();
    strip.setColor(QPalette::Window, QColor(0x1d, 0x3f, 0x72));
    strip.setColor(QPalette::ButtonText, Qt::white);
    setPalette(strip);
    setStyleSheet(QString::fromLatin1(kButtonStyle));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(4);
    for (const ToolbarButton which : kToolbarButtons) {
        auto* button = new QToolButton(this);
        // Names count from one: the button at place 0 becomes "toolbarButton1".
        button->setObjectName(QStringLiteral("toolbarButton%1").arg(placeOf(which) + 1));
        button->setText(caption(which));
        button->setIcon(QIcon(toolbarPicture(which, QSize(32, 32))));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        // At least 65 x 58, but the size hint wins when a large font needs more, so the caption is
        // never clipped.
        button->setFixedSize(button->sizeHint().expandedTo(QSize(65, 58)));
        // A click toggles the check; markPage, which follows it, sets it right.
        button->setCheckable(which != ToolbarButton::Exit);
        connect(button, &QToolButton::clicked, this, [this, which] { emit pageChosen(which); });
        layout->addWidget(button);
        // button() and markPage read the buttons back through this same placeOf index.
        m_buttons[placeOf(which)] = button;
    }
    layout->addStretch();
}

QString PageToolbar::caption(ToolbarButton button) {
    static const char* const kCaptions[kButtonCount] = {
        "开始页面", "单个采集", "列表采集", "店铺采集", "下载配置", "使用帮助", "退出系统",
    };
    const int place = placeOf(button);
    // A value outside the caption table gives an empty string rather than reading past it.
    if (place < 0 || place >= kButtonCount)
        return {};
    return qtText(kCaptions[place]);
}

QToolButton* PageToolbar::button(ToolbarButton button) const {
    const int place = placeOf(button);
    return place >= 0 && place < kButtonCount ? m_buttons[place] : nullptr;
}

void PageToolbar::markPage(ToolbarButton page) {
    // Exit shows no page, so the check marks of the page still shown are left untouched.
    if (page == ToolbarButton::Exit)
        return;
    for (const ToolbarButton which : kToolbarButtons)
        m_buttons[placeOf(which)]->setChecked(which == page);
}

} // namespace quillon::gui
