# SPDX-License-Identifier: MIT
# Compiles through ccache when it is installed and no launcher was chosen: the
# suite, its sanitizer build, the fuzzers and the Windows build each rebuild the
# same sources. Paths are taken relative to the source tree, so a fresh clone in
# another folder hits the same cache.
find_program(KAVREL_CCACHE ccache)
if(KAVREL_CCACHE AND NOT DEFINED CMAKE_CXX_COMPILER_LAUNCHER)
  get_filename_component(kavrel_source_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
  set(kavrel_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${kavrel_source_root} CCACHE_NOHASHDIR=1
      ${KAVREL_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${kavrel_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${kavrel_launcher})
endif()
