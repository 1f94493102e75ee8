#pragma once

namespace zs {

/// The booking module: books time spans of one employee and day into ZEITERFA.
class TZeiterfassung;

}  // namespace zs
