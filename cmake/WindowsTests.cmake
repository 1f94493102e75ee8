# The tests of the Windows build, run under wine through CMAKE_CROSSCOMPILING_EMULATOR
# (tools/windows-tests.sh): the unit tests that need neither a Firebird database nor the Linux
# stand-in service, the tests of the Windows adapters, the WinHTTP client against the
# stand-ins that the script starts on 127.0.0.1, and zeitsync.exe itself as a Windows install
# without the Firebird client runs it.
if(NOT ZEITSYNC_TESTS)
    return()
endif()
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

set(shared_unit_tests text/DateTime text/IntegerText text/Sha1 files/StateDirectory text/TextCodec
    text/WindowsDatePattern)
list(TRANSFORM shared_unit_tests PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/tests/platform/)
list(TRANSFORM shared_unit_tests APPEND _test.cpp)
file(GLOB windows_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/platform/win/*.cpp)
file(GLOB windows_program_tests CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/tests/program/win/*.cpp)
file(GLOB windows_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/win/*.cpp)

add_library(zs_testsupport_win STATIC ${windows_support})
target_include_directories(zs_testsupport_win PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_include_directories(zs_testsupport_win SYSTEM PRIVATE ${RAPIDJSON_INCLUDE_DIR})
target_compile_definitions(zs_testsupport_win PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(zs_testsupport_win PUBLIC zs_platform)

add_executable(test_platform_win ${shared_unit_tests} ${windows_tests})
target_link_libraries(test_platform_win PRIVATE zs_testsupport_win GTest::gtest GTest::gmock
                      GTest::gtest_main)
gtest_discover_tests(test_platform_win DISCOVERY_TIMEOUT 120 PROPERTIES LABELS unit TIMEOUT 120)

# Runs the zeitsync.exe built beside it.
add_executable(test_program_win ${windows_program_tests})
target_link_libraries(test_program_win PRIVATE zs_testsupport_win version GTest::gtest
                      GTest::gmock GTest::gtest_main)
add_dependencies(test_program_win zeitsync)
# The sources as wine shows them (drive Z: is the root), for the files the zip ships.
string(REPLACE "/" "\\\\" source_dir_windows "Z:${CMAKE_CURRENT_SOURCE_DIR}")
target_compile_definitions(test_program_win PRIVATE ZEITSYNC_SOURCE_DIR="${source_dir_windows}")
gtest_discover_tests(test_program_win DISCOVERY_TIMEOUT 120 PROPERTIES LABELS program TIMEOUT 120)

# The release zip, packaged from this build's zeitsync.exe by tools/windows-release.sh: its
# name with the version and its SHA-256 file, the files of a Windows install, their encodings,
# the task and the guide's steps (on the build host).
add_test(NAME WindowsRelease.ZipHoldsAWindowsInstall
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/release/check-release.py
                 $<TARGET_FILE:zeitsync>)
set_tests_properties(WindowsRelease.ZipHoldsAWindowsInstall PROPERTIES LABELS release)
