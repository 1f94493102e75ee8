#pragma once

// What the leak checker of a sanitizer build is told about the Firebird client, for every
// executable that attaches to a database (the program, its tests, the benchmark's floor). Each
// defines the checker's two hooks with these texts when built with AddressSanitizer.

namespace zs::fb {

/// The Firebird client keeps a few process-wide caches (big-number constants, character set
/// converters, ICU tables) until exit, and the C library keeps the list of locale directories it
/// read from LOCPATH; they are not leaks of the program.
inline constexpr const char* kLeakSuppressions =
    "leak:mp_init\n"
    "leak:__gconv_open\n"
    "leak:__gconv_lookup_cache\n"
    "leak:libicuuc.so\n"
    "leak:__argz_add_sep\n";

/// print_suppressions=0 keeps the executable's standard error free of the list of suppressions
/// it used; intercept_tls_get_addr=0: the leak checker otherwise trips over thread-local storage
/// of client libraries loaded and unloaded during the run and crashes at exit.
inline constexpr const char* kLeakOptions = "print_suppressions=0:intercept_tls_get_addr=0";

}  // namespace zs::fb
