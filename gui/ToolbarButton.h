#pragma once

#include <array>

namespace quillon::gui {

// The buttons of the page toolbar, in their order on the strip. The first six
// show a page (each with its banner picture); Exit asks whether to end.
enum class ToolbarButton { Start = 1, Single, Category, Store, Settings, Help, Exit };

inline constexpr std::array<ToolbarButton, 7> kToolbarButtons = {
    ToolbarButton::Start,    ToolbarButton::Single, ToolbarButton::Category, ToolbarButton::Store,
    ToolbarButton::Settings, ToolbarButton::Help,   ToolbarButton::Exit,
};

// The button's place on the strip, 0 for the first.
constexpr int placeOf(ToolbarButton button) {
    return static_cast<int>(button) - 1;
}

} // namespace quillon::gui
