# In a cross build this machine cannot start the target's programs by itself
# (no binfmt_misc). A program that scripts or other programs start (the updater
# in the start-up test and the end-to-end runs, a death test's suite starting
# itself again) gets a launcher beside it, emulated/NAME: a host script that
# starts it through the emulator, under the launcher's name, so that starting
# itself again goes through the emulator too.
#
# Sets outVar to the path by which the host starts the target: its own file in
# a native build, the launcher in a cross build.
function(updater_host_launcher target outVar)
    if(NOT CMAKE_CROSSCOMPILING)
        set(${outVar} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
        return()
    endif()
    get_target_property(binaryDir ${target} BINARY_DIR)
    set(PROGRAM "${binaryDir}/${target}")
    set(LAUNCHER "${binaryDir}/emulated/${target}")
    # A launched program keeps the PID namespace of whoever starts it: the
    # service manager's signals must reach it as they would on the instrument.
    set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
    list(REMOVE_ITEM emulator --private-pids)
    list(JOIN emulator "\" \"" EMULATOR)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/host-launcher.sh.in ${LAUNCHER} @ONLY)
    # The program takes its Qt plug-ins and QML modules from the sysroot: the
    # emulator's library root does not reach Qt's scans of the QML module
    # directories, and the updater replaces the search paths of the environment.
    # Qt reads qt.conf beside the program, or beside its launcher when it finds
    # itself only by its name (in a private PID namespace).
    foreach(programDir ${binaryDir} ${binaryDir}/emulated)
        file(WRITE ${programDir}/qt.conf
            "[Paths]\nPrefix=${CMAKE_SYSROOT}/usr\n"
            "Plugins=lib/${CMAKE_LIBRARY_ARCHITECTURE}/qt5/plugins\n"
            "Qml2Imports=lib/${CMAKE_LIBRARY_ARCHITECTURE}/qt5/qml\n")
    endforeach()
    set_target_properties(${target} PROPERTIES
        CROSSCOMPILING_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR};--argv0;${LAUNCHER}")
    set(${outVar} "${LAUNCHER}" PARENT_SCOPE)
endfunction()
