#include <ostream>

#include "ui/command_line.h"

namespace ui {

int RunUndo(const std::string&, bool, const ConnectionSettings&, std::ostream&, std::ostream& err) {
  err << "--undo is not built yet\n";
  return kExitFailed;
}

}  // namespace ui
