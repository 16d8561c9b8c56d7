# The wake helper's commands as a table; the helper itself driven over its
# pipes, its alarm timer read in /proc; and the program's side of it against
# the real helper and helpers of the tests' own. Where the helper cannot have
# the alarm timer (no CAP_WAKE_ALARM: not root, no file capability) the cases
# that arm it are skipped, saying why.
add_executable(platform_wake_command_test WakeCommandTest.cpp)
target_link_libraries(platform_wake_command_test PRIVATE vellidor_wake_command
                                                         vellidor_test_support GTest::gtest_main)
gtest_discover_tests(platform_wake_command_test NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "unit;platform")

add_executable(platform_machine_wake_test AlarmTimerInfo.h WakeHelperTest.cpp
                                          HelperMachineWakerTest.cpp)
target_link_libraries(platform_machine_wake_test PRIVATE vellidor_platform_core
                                                         vellidor_test_support
                                                         vellidor_test_main_core Qt6::Test)
target_compile_definitions(platform_machine_wake_test PRIVATE
    VELLIDOR_WAKE_HELPER="$<TARGET_FILE:vellidor_wake>"
    VELLIDOR_WAKE_HELPER_FROM_BIN="${VELLIDOR_WAKE_HELPER_FROM_BIN}")
add_dependencies(platform_machine_wake_test vellidor_wake)
gtest_discover_tests(platform_machine_wake_test NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS platform TIMEOUT 60)
