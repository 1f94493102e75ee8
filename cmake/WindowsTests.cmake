# The unit tests of the Windows build: those that need neither a Firebird database nor the
# Linux stand-in service, and the tests of the Windows adapters. They run under wine through
# CMAKE_CROSSCOMPILING_EMULATOR (tools/windows-tests.sh).
if(NOT ZEITSYNC_TESTS)
    return()
endif()
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

set(shared_unit_tests DateTime IntegerText Sha1 StateDirectory TextCodec WindowsDatePattern)
list(TRANSFORM shared_unit_tests PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/tests/platform/)
list(TRANSFORM shared_unit_tests APPEND _test.cpp)
file(GLOB windows_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/platform/win/*.cpp)

add_executable(test_platform_win ${shared_unit_tests} ${windows_tests})
target_include_directories(test_platform_win PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_compile_definitions(test_platform_win PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(test_platform_win PRIVATE zs_platform GTest::gtest GTest::gmock
                      GTest::gtest_main)
gtest_discover_tests(test_platform_win DISCOVERY_TIMEOUT 120 PROPERTIES LABELS unit TIMEOUT 120)
