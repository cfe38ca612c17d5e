# Cross-building for the instrument: Debian armhf (32-bit ARM, EABI hard-float)
# with Debian's cross compiler against a sysroot of Debian's armhf packages,
# which scripts/cross-build-armhf makes. The Qt code generators in the sysroot
# are the host's own; its programs run here through qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

get_filename_component(defaultSysroot "${CMAKE_CURRENT_LIST_DIR}/../build/armhf-sysroot" ABSOLUTE)
set(ARMHF_SYSROOT "${defaultSysroot}" CACHE PATH
    "The armhf sysroot that scripts/cross-build-armhf makes")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ARMHF_SYSROOT)
set(CMAKE_SYSROOT "${ARMHF_SYSROOT}")

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# Libraries, headers and CMake packages from the sysroot only; programs
# (the host's Qt tools among them) from the host.
set(CMAKE_FIND_ROOT_PATH "${CMAKE_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No binfmt_misc here: every armhf program, tests included, is started
# through the emulator with the sysroot as its library root, each test in a
# PID namespace of its own.
get_filename_component(armhfRunner "${CMAKE_CURRENT_LIST_DIR}/../scripts/run-armhf" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${armhfRunner};--sysroot;${CMAKE_SYSROOT};--private-pids")
