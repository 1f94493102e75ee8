# cmake --install of a build into a prefix of its own (-DBUILD_DIR=..., -DWORK_DIR=...): every
# file goes below the prefix, as for a staged or a private install, and the files of an install
# are all there. Run by ctest (Install.WritesOnlyBelowThePrefix).
set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}):\n${output}${errors}")
endif()

# What cmake says it wrote, and what it recorded in the manifest.
string(REGEX MATCHALL "-- (Installing|Up-to-date): [^\n]*" said "${output}")
list(TRANSFORM said REPLACE "^-- [A-Za-z-]+: " "")
file(STRINGS "${BUILD_DIR}/install_manifest.txt" recorded)
set(outside "")
foreach(path IN LISTS said recorded)
    string(FIND "${path}" "${prefix}/" at)
    if(NOT at EQUAL 0)
        list(APPEND outside "${path}")
    endif()
endforeach()
if(outside)
    list(REMOVE_DUPLICATES outside)
    list(JOIN outside "\n  " outside)
    message(FATAL_ERROR "cmake --install --prefix ${prefix} wrote outside the prefix:\n  ${outside}")
endif()

foreach(file bin/zeitsync etc/zeitsync/zeitsync.env etc/zeitsync/firmen.ini
        lib/systemd/system/zeitsync.service lib/systemd/system/zeitsync-check.service
        lib/systemd/system/zeitsync.timer lib/systemd/system/zeitsync@.service
        lib/systemd/system/zeitsync-check@.service lib/systemd/system/zeitsync@.timer
        libexec/zeitsync/zeitsync-alert
        lib/nagios/plugins/check_zeitsync
        share/doc/zeitsync/README.md share/doc/zeitsync/install.md
        share/doc/zeitsync/operation.md share/doc/zeitsync/faults.md
        share/doc/zeitsync/windows.md share/doc/zeitsync/benchmark.md
        share/doc/zeitsync/layout.md share/doc/zeitsync/examples/cron.d/zeitsync
        share/man/man1/zeitsync.1 share/bash-completion/completions/zeitsync)
    if(NOT EXISTS "${prefix}/${file}")
        message(FATAL_ERROR "cmake --install --prefix ${prefix} did not install ${file}")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
