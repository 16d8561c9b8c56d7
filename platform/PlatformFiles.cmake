# The files and clocks of the machine, on Qt Core alone: the list's file and
# its read ahead, the settings' and the snoozes' files, the durable write they
# all go through, and the system clock. Built into vellidor_platform_core, and
# by the fuzzing build, which builds nothing else of platform/.
set(vellidor_platform_file_sources
    ${CMAKE_CURRENT_LIST_DIR}/AlarmFile.h
    ${CMAKE_CURRENT_LIST_DIR}/AlarmFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DurableFile.h
    ${CMAKE_CURRENT_LIST_DIR}/DurableFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ListReadAhead.h
    ${CMAKE_CURRENT_LIST_DIR}/ListReadAhead.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Settings.h
    ${CMAKE_CURRENT_LIST_DIR}/Settings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SnoozeStore.h
    ${CMAKE_CURRENT_LIST_DIR}/SnoozeStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LocalZone.h
    ${CMAKE_CURRENT_LIST_DIR}/SystemClock.cpp
)
