#pragma once

namespace quillon::acquisition {

// Which kind of address the address box takes; held by the front end and read
// anew by every add and by the readers for every page.
enum class CollectMode { None, Single, Category, Store };

} // namespace quillon::acquisition
