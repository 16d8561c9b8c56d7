# Run by cmake --install: writes the menu entry for the prefix given now and
# installs it (under DESTDIR, into the manifest) like any other file.
# Set by the install code before it: VELLIDOR_PRODUCT_NAME, VELLIDOR_PRODUCT_ID,
# vellidor_bindir, vellidor_datadir, vellidor_template, vellidor_stage.

get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
if(IS_ABSOLUTE "${vellidor_bindir}")
    set(bindir "${vellidor_bindir}")
else()
    set(bindir "${prefix}/${vellidor_bindir}")
endif()
get_filename_component(bindir "${bindir}" ABSOLUTE)
set(executable "${bindir}/${VELLIDOR_PRODUCT_ID}")

# Folders every session has on PATH from the start; anywhere else the entry
# names the executable by its full path.
if(bindir STREQUAL "/usr/bin" OR bindir STREQUAL "/usr/local/bin" OR bindir STREQUAL "/bin")
    set(VELLIDOR_MENU_EXEC "${VELLIDOR_PRODUCT_ID}")
    set(VELLIDOR_MENU_TRY_EXEC "${VELLIDOR_PRODUCT_ID}")
else()
    # One Exec argument: quoted unless it is plain, with the characters the
    # quoting rules reserve escaped and percent signs doubled.
    if(executable MATCHES "^[A-Za-z0-9/._+-]+$")
        set(argument "${executable}")
    else()
        string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" argument "${executable}")
        string(REPLACE "%" "%%" argument "${argument}")
        set(argument "\"${argument}\"")
    endif()
    # Both values are then strings of the format, with its own escapes.
    set(VELLIDOR_MENU_EXEC "${argument}")
    set(VELLIDOR_MENU_TRY_EXEC "${executable}")
    foreach(key VELLIDOR_MENU_EXEC VELLIDOR_MENU_TRY_EXEC)
        string(REPLACE "\\" "\\\\" value "${${key}}")
        string(REPLACE "\n" "\\n" value "${value}")
        string(REPLACE "\t" "\\t" value "${value}")
        string(REPLACE "\r" "\\r" value "${value}")
        set(${key} "${value}")
    endforeach()
endif()

# Written into a folder of this install's own: one left by an install as
# root would stop a later one as the user.
string(RANDOM LENGTH 12 stage)
set(stage "${vellidor_stage}-${stage}")
configure_file("${vellidor_template}" "${stage}/${VELLIDOR_PRODUCT_ID}.desktop" @ONLY)
if(IS_ABSOLUTE "${vellidor_datadir}")
    set(applications "${vellidor_datadir}/applications")
else()
    set(applications "${prefix}/${vellidor_datadir}/applications")
endif()
file(INSTALL DESTINATION "${applications}" TYPE FILE
     FILES "${stage}/${VELLIDOR_PRODUCT_ID}.desktop")
file(REMOVE_RECURSE "${stage}")
