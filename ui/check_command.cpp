#include <ostream>

#include "ui/command_line.h"

namespace ui {

int RunCheck(const ConnectionSettings&, std::ostream&, std::ostream& err) {
  err << "--check is not built yet\n";
  return kExitFailed;
}

}  // namespace ui
