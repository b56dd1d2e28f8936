# The Windows tests, run under Wine by scripts/test-windows on an X server of its own.

# The notice tests' gateway command: record.py's twin, as Windows runs no Linux program.
add_executable(notice_record notice/record_main.cpp)
target_link_libraries(notice_record PRIVATE Qt6::Core PkgConfig::SQLITE3)
add_dependencies(tst_notices notice_record)

# The installed program end to end, from its installer, in a Wine prefix of its own; a Linux build
# in build/ (or ACADEMY_LINUX_PROGRAM) lends it a data folder made on Linux. Screenshots
# windows-main.png and windows-alarm.png land in the build folder.
add_test(NAME windows_e2e
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/e2e.sh
                 ${CMAKE_BINARY_DIR}/AcademyTimer-Setup-${PROJECT_VERSION}.exe ${CMAKE_BINARY_DIR}
                 ${PROJECT_SOURCE_DIR}/build/bin/AcademyTimer)
set_tests_properties(windows_e2e PROPERTIES TIMEOUT 400 RESOURCE_LOCK wine_prefix)
