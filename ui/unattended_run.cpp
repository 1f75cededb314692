#include <ostream>

#include "ui/command_line.h"

namespace ui {

int RunUnattended(const ConnectionSettings&, std::ostream& err) {
  err << "--run is not built yet\n";
  return kExitFailed;
}

}  // namespace ui
