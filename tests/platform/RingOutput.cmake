# The output a ring plays on: found muted or quiet and told of, raised for the
# ring and put back after, however the ring ends; and the ring's own volume
# and its fade. Against a sound server of the tests' own, and its parts alone.
vellidor_ring_test(platform_ring_output_test RingOutputTest.cpp)

add_executable(platform_ring_output_parts_test RingOutputPartsTest.cpp)
target_link_libraries(platform_ring_output_parts_test PRIVATE vellidor_platform
                                                              vellidor_test_support
                                                              GTest::gtest_main)
gtest_discover_tests(platform_ring_output_parts_test NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "unit;platform")
