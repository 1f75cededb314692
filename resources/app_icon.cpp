/*
 * Builds a new QIcon from the resource path on each call.
 */
#include "app_icon.h"

#include <QString>

namespace kri::resources {

QIcon appIcon() { return QIcon(QString::fromLatin1(kAppIconResource)); }

}  // namespace kri::resources
