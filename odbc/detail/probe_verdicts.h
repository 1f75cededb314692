#ifndef KRI_ODBC_DETAIL_PROBE_VERDICTS_H_
#define KRI_ODBC_DETAIL_PROBE_VERDICTS_H_

// What the driver probes (driver_probe.h) take from what a driver wrote
// into their buffers: each verdict is given the buffer and the length or
// indicator as the driver left them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "detail/odbc_api.h"

namespace odbc::detail {

// The bits a buffer for one SQL_C_SBIGINT read holds before the read, in
// both of its two 64-bit words (only the first is offered to the driver),
// and the indicator before it.
inline constexpr std::int64_t kBigintFill = 0x5A5A5A5A5A5A5A5ALL;
inline constexpr SQLLEN kIndicatorFill = -77;

// Whether such a read gave exactly expected: the first word holds it, the
// second still holds kBigintFill (a driver that writes more than the 8
// bytes offered is not taken at its word), and the indicator says 8 bytes
// or was set to 0 (neither a null nor left unwritten).
bool BigintReadBack(std::int64_t expected, const std::array<std::int64_t, 2>& buffer, SQLLEN indicator);

// The text a SQL_C_CHAR read of room bytes gave, where the driver wrote
// some and within the room (indicator: the bytes it reported).
std::optional<std::string> NarrowReadBack(const char* text, std::size_t room, SQLLEN indicator);

// Whether a SQL_C_WCHAR read of the same value as narrow gave the same text
// in 2-byte units: indicator is exactly twice narrow's bytes (a driver with
// a 4-byte wide character reports four times), and the first units of wide
// spell narrow.
bool WideReadBack(const std::string& narrow, const SQLWCHAR* wide, SQLLEN indicator);

// A text SQLGetInfoW wrote into buffer, the length the driver reported in
// bytes (first 256 units offered). A driver with a 4-byte wide character
// reports the length of its own units, twice as many bytes: then *four_byte
// is set (if given). Empty where no terminator ends it.
std::string InfoTextOf(const std::array<SQLWCHAR, 512>& buffer, SQLSMALLINT bytes, bool* four_byte = nullptr);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_PROBE_VERDICTS_H_
