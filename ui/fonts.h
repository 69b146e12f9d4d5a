#pragma once

#include <QFont>

namespace alinor {

// "Verdana", or the system's sans-serif where it is missing.
QFont ControlFont(); // 8 points, every control
QFont BannerFont();  // 10 points, the banner captions

} // namespace alinor
