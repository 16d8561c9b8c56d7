# A ring that nothing another program does silences: a sound server that is
# stopped or hung, and a chosen sound whose open would wait for ever. Against
# a sound server of the tests' own, which a case stops and resumes.
vellidor_ring_test(platform_ring_held_up_test RingAndWhatHoldsItUpTest.cpp)
