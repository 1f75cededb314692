#ifndef KRI_SHARED_ERROR_KINDS_H_
#define KRI_SHARED_ERROR_KINDS_H_

#include <string>

#include "odbc/error.h"
#include "repair/connection_settings.h"

namespace ui {

// The one table of the data layer's kinds of error (error_kinds.cpp): each
// one's name, and what the operator is to do about it, in this run's
// language (language::Current()).

// What failed: a repair (the window or --run), a --check, an --undo, or an
// --undo --check.
enum class FailedAction { kRepair, kCheck, kUndo, kUndoCheck };

// Where the program runs, as far as the advice on data sources and drivers
// must know it: Windows' ODBC Data Source Administrator of this program's
// bitness, or unixODBC's odbc.ini and Driver= lines.
struct Platform {
  enum class System { kUnix, kWindows };
  // Windows: whether the data source is defined as a system DSN for programs
  // of the other bitness only (the registry view of that bitness has it).
  // kNone: there is no other bitness here (Linux, a 32-bit Windows).
  enum class OtherSide { kNone, kUnknown, kDefined, kNotDefined };
  System system = System::kUnix;
  int bits = 64;  // this program's
  OtherSide dsn_on_other_side = OtherSide::kNone;
};

// This program's platform; on Windows, data_source is looked up in the
// other bitness's registry view.
Platform ThisPlatform(const std::string& data_source = ConnectionSettings{}.DataSource);

// "conflict", "timeout", ...: for logs and test names.
const char* KindName(odbc::Error::Kind kind);

// What to do next, where the kind tells; empty where it does not, rather
// than a guess. at_connect: the connection was being made (a server that
// cannot be reached then is not one that went away during the action).
std::string KindAdvice(odbc::Error::Kind kind, bool at_connect, FailedAction action, const Platform& platform);
// The same for a repair or (for_check) a --check, on this platform.
std::string KindAdvice(odbc::Error::Kind kind, bool at_connect, bool for_check = false);

}  // namespace ui

#endif  // KRI_SHARED_ERROR_KINDS_H_
