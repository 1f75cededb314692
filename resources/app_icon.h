// The program's window icon, compiled into the binary as a Qt resource by the
// kri_resources library. Link kri_resources and either call appIcon() or load
// kAppIconResource yourself, e.g. QIcon(":/icons/kelvarin-repair-indexes.xpm").
#pragma once

#include <QIcon>

namespace kri::resources {

inline constexpr char kAppIconResource[] = ":/icons/kelvarin-repair-indexes.xpm";

// Needs a QGuiApplication before the icon is drawn, like any QIcon.
QIcon appIcon();

}  // namespace kri::resources
