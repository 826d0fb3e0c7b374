# The real-mode MS-DOS program VUEPAK.EXE.
#
# The core's sources (VUEPAK_CORE_SOURCES of CMakeLists.txt) are compiled
# for real mode with g++ -m16 against the project's own runtime
# headers in src/platform/dos/include, so nothing the DOS program cannot
# carry gets into the core unnoticed. The objects are linked with ld into a
# small-model image (code in CS, data + heap + stack in DS = SS), turned into
# an MZ program by vuepak_mkmz, and given the converter's logo payload.

set(VUEPAK_DOS_DIR ${CMAKE_SOURCE_DIR}/src/platform/dos)
set(VUEPAK_DOS_STACK 12288 CACHE STRING "Bytes of stack in the DOS program's data segment")

execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
  OUTPUT_VARIABLE VUEPAK_GCC_INCLUDE
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT EXISTS ${VUEPAK_GCC_INCLUDE}/stdint.h)
  message(FATAL_ERROR "g++ has no freestanding include folder (${VUEPAK_GCC_INCLUDE})")
endif()
find_program(VUEPAK_LD NAMES ld.bfd ld REQUIRED)

set(VUEPAK_DOS_FLAGS
  -m16 -march=i386 -Os
  -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fno-threadsafe-statics -fno-stack-protector -fno-use-cxa-atexit
  -fno-sanitize=all -fno-tree-loop-distribute-patterns
  -fno-common -ffunction-sections -fdata-sections
  -nostdinc
  -DLZW_SIDE_BYTES=2
  -DLZW_RUN_LONG=0
  -DGIF_ROW_BUFFER_SIZE=2050
  -DGIF_STREAM_BUFFER_SIZE=8192
  -DGIF_READ_BACK=0
  "SHELL:-isystem ${VUEPAK_DOS_DIR}/include"
  "SHELL:-isystem ${VUEPAK_GCC_INCLUDE}")

# The core, main included: the list the Linux program is built from too.
set(VUEPAK_DOS_CORE_SOURCES ${VUEPAK_CORE_SOURCES})
function(vuepak_dos_objects target)
  add_library(${target} OBJECT ${ARGN})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${VUEPAK_DOS_DIR})
  target_compile_options(${target} PRIVATE ${VUEPAK_DOS_FLAGS})
  target_compile_definitions(${target} PRIVATE VUEPAK_DOS=1 DOS_STACK_SIZE=${VUEPAK_DOS_STACK})
endfunction()

# The runtime (start-up, C library subset, platform.h for real mode) is
# VUEPAK_DOS_RUNTIME_SOURCES.
vuepak_dos_objects(vuepak_dos_runtime ${VUEPAK_DOS_RUNTIME_SOURCES})
vuepak_dos_objects(vuepak_dos_core ${VUEPAK_DOS_CORE_SOURCES})

add_executable(vuepak_mkmz ${CMAKE_SOURCE_DIR}/tools/mkmz.cpp)
target_compile_options(vuepak_mkmz PRIVATE -fno-sanitize=all)
target_link_options(vuepak_mkmz PRIVATE -fno-sanitize=all)

set(VUEPAK_DOS_LDSCRIPT ${VUEPAK_DOS_DIR}/dos.ld)

# vuepak_dos_program(<output file> <object libraries>...): links the objects
# with the runtime and writes the MZ program, reporting its sizes.
function(vuepak_dos_program output)
  vuepak_dos_program_linked(${output} "" ${ARGN})
endfunction()

# The same with ld options of its own (a list, e.g. --wrap=NAME).
function(vuepak_dos_program_linked output ld_options)
  get_filename_component(stem ${output} NAME_WE)
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${stem}.elf)
  set(objects $<TARGET_OBJECTS:vuepak_dos_runtime>)
  foreach(lib ${ARGN})
    list(APPEND objects $<TARGET_OBJECTS:${lib}>)
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${VUEPAK_LD} -m elf_i386 -nostdlib --gc-sections --no-warn-rwx-segments ${ld_options}
            -T ${VUEPAK_DOS_LDSCRIPT} -Map=${CMAKE_CURRENT_BINARY_DIR}/${stem}.map
            -o ${elf} ${objects}
    COMMAND vuepak_mkmz ${elf} ${output} ${VUEPAK_DOS_STACK}
    DEPENDS vuepak_dos_runtime ${ARGN} ${objects} ${VUEPAK_DOS_LDSCRIPT} vuepak_mkmz
    COMMAND_EXPAND_LISTS
    COMMENT "Linking the DOS program ${stem}")
endfunction()

# Small programs of the DOS test suite, linked with the runtime alone.
set(VUEPAK_DOS_TOOL_SOURCES
  tests/dos/dos_brktest.cpp
  tests/dos/dos_busywait.cpp
  tests/dos/dos_clock.cpp
  tests/dos/dos_clockms.cpp
  tests/dos/dos_echoargs.cpp
  tests/dos/dos_font8.cpp
  tests/dos/dos_keys.cpp
  tests/dos/dos_rows.cpp
  tests/dos/dos_rttest.cpp)
list(TRANSFORM VUEPAK_DOS_TOOL_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
# The viewer with a timing log, linked with the core (below).
set(VUEPAK_DOS_TIMED_SOURCE ${CMAKE_SOURCE_DIR}/tests/dos/timed_viewer.cpp)
file(GLOB _vuepak_found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/dos/*.cpp)
list(REMOVE_ITEM _vuepak_found ${VUEPAK_DOS_TOOL_SOURCES} ${VUEPAK_DOS_TIMED_SOURCE})
if(_vuepak_found)
  list(JOIN _vuepak_found " " _vuepak_found)
  message(FATAL_ERROR "in no source list of cmake/DosBuild.cmake: ${_vuepak_found}")
endif()
set(VUEPAK_DOS_TOOL_OUTPUTS)
foreach(src ${VUEPAK_DOS_TOOL_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "^dos_" "" name ${name})
  string(TOUPPER ${name} upper)
  vuepak_dos_objects(vuepak_dos_tool_${name} ${src})
  vuepak_dos_program(${CMAKE_BINARY_DIR}/dostools/${upper}.EXE vuepak_dos_tool_${name})
  list(APPEND VUEPAK_DOS_TOOL_OUTPUTS ${CMAKE_BINARY_DIR}/dostools/${upper}.EXE)
endforeach()
# ANIMTIME.EXE: the viewer's own code under a main of the test's, which
# notes when each frame of an animation is complete (tests/dos/viewer).
set(VUEPAK_DOS_VIEWER_CORE ${VUEPAK_DOS_CORE_SOURCES})
list(REMOVE_ITEM VUEPAK_DOS_VIEWER_CORE ${VUEPAK_MAIN_SOURCE})
vuepak_dos_objects(vuepak_dos_tool_animtime ${CMAKE_SOURCE_DIR}/tests/dos/viewer/animtime.cpp
                   ${VUEPAK_DOS_VIEWER_CORE})
vuepak_dos_program_linked(${CMAKE_BINARY_DIR}/dostools/ANIMTIME.EXE
                          "--wrap=_Z11frame_shownv;--wrap=_Z8clock_msv;--wrap=_Z8cpu_idlev;--wrap=_Z12place_pixelsPKhs;--wrap=_Z12decode_images" vuepak_dos_tool_animtime)
list(APPEND VUEPAK_DOS_TOOL_OUTPUTS ${CMAKE_BINARY_DIR}/dostools/ANIMTIME.EXE)
# TIMED.EXE: the viewer's program image with a timing log (for the tests of
# shows that move on by themselves); the calls it logs pass through it.
vuepak_dos_objects(vuepak_dos_tool_timed ${VUEPAK_DOS_TIMED_SOURCE})
vuepak_dos_program_linked(${CMAKE_BINARY_DIR}/dostools/TIMED.EXE
                          "--wrap=_Z10video_biosP8BiosRegs;--wrap=_Z10decode_gifPKcssiss;--wrap=_Z12show_pictures;--wrap=_Z11frame_shownv;--wrap=_Z8key_readv;--wrap=_Z8clock_msv"
                          vuepak_dos_core vuepak_dos_tool_timed)
list(APPEND VUEPAK_DOS_TOOL_OUTPUTS ${CMAKE_BINARY_DIR}/dostools/TIMED.EXE)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/dostools)
add_custom_target(vuepak_dos_tools ALL DEPENDS ${VUEPAK_DOS_TOOL_OUTPUTS})

# The converter: program image, then the logo payload. The Linux program
# carries the same image (VUEPAK_DOS_IMAGE) to write MS-DOS programs.
set(VUEPAK_DOS_IMAGE ${CMAKE_BINARY_DIR}/VUEPAK_IMAGE.EXE)
vuepak_dos_program(${VUEPAK_DOS_IMAGE} vuepak_dos_core)
# One target owns the image's rule: both VUEPAK.EXE and the Linux program
# (vuepak_linux) use it, and two targets running one rule side by side in a
# parallel build would write the same files at once.
add_custom_target(vuepak_dos_image DEPENDS ${VUEPAK_DOS_IMAGE})
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/VUEPAK.EXE
  COMMAND mkcontainer ${VUEPAK_DOS_IMAGE} ${VUEPAK_LOGO} ${CMAKE_BINARY_DIR}/VUEPAK.EXE
  DEPENDS ${VUEPAK_DOS_IMAGE} mkcontainer ${VUEPAK_LOGO}
  COMMENT "Appending the logo payload to VUEPAK.EXE")
add_custom_target(vuepak_dos ALL DEPENDS ${CMAKE_BINARY_DIR}/VUEPAK.EXE)
add_dependencies(vuepak_dos vuepak_dos_image)
