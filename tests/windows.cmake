# The Windows tests, run under Wine by scripts/test-windows on an X server of its own.

# The notice tests' gateway command: record.py's twin, as Windows runs no Linux program.
add_executable(notice_record notice/record_main.cpp)
target_link_libraries(notice_record PRIVATE Qt6::Core)
add_dependencies(tst_notices notice_record)
