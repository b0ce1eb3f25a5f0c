# GNU ld spends seconds of CPU on each sanitized program; mold links the same objects in a
# fraction of that. Used for programs when installed (scripts/setup does). Shared objects keep the
# default linker, the one that marks packed relocations for the C library. mold stays in the
# foreground, so its time counts with the build's (scripts/build-time) and no link outlives it.
find_program(VEXO_MOLD mold)
if(VEXO_MOLD)
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-fuse-ld=mold;LINKER:--no-fork>")
endif()

# The sanitizers' data about every check holds millions of pointers that the loader relocates
# each time a test program starts, about a second of CPU for the larger ones, and a test run starts
# them thousands of times. Programs are linked at a fixed address so theirs are resolved at link
# time, and shared objects pack theirs.
if(VEXO_SANITIZE)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" VEXO_LINKER_PACKS_RELOCATIONS)
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
  if(VEXO_LINKER_PACKS_RELOCATIONS)
    add_link_options("$<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>>:LINKER:-z,pack-relative-relocs>")
  endif()
endif()
