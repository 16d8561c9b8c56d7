# What a source of core may include: Qt Core and the C++ standard library.
# Core's CMakeLists checks its own files with this; a test runs it as a
# script on files of its own, `cmake -DFILES=<files> -P CorePurity.cmake`.

function(vellidor_check_core_purity)
    foreach(file IN LISTS ARGN)
        # Including a GUI module by its qualified path would slip past the
        # include directories, so refuse it here.
        file(STRINGS ${file} gui_includes
             REGEX "#[ \t]*include[ \t]*[<\"]Qt(Gui|Widgets|DBus|Multimedia|Network)")
        if(gui_includes)
            message(FATAL_ERROR "${file} includes a Qt module other than Core: ${gui_includes}")
        endif()
        # A header named *.h in angle brackets is the system's or C's (C's own
        # are included as <cstdio>, <ctime>), apart from Qt Core's by its path.
        file(STRINGS ${file} c_includes REGEX "#[ \t]*include[ \t]*<[^>]*\\.h[ \t]*>")
        list(FILTER c_includes EXCLUDE REGEX "<QtCore/")
        file(STRINGS ${file} quoted_includes
             REGEX "#[ \t]*include[ \t]*\"((sys|linux|asm|bits|arpa|net|netinet)/|(unistd|fcntl|dirent|poll|pthread|windows|winbase|io)\\.h\")")
        list(APPEND c_includes ${quoted_includes})
        if(c_includes)
            message(FATAL_ERROR "${file} includes a header of the operating system: ${c_includes}\n"
                    "Core asks the system for nothing: put what calls it in platform/, behind an "
                    "interface or a function that core's callers pass in.")
        endif()
    endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    vellidor_check_core_purity(${FILES})
endif()
