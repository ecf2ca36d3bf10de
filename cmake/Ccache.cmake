# Every build goes through ccache when it is installed (scripts/install-deps.sh installs it),
# unless the configure line names a launcher of its own. Paths under the source tree are
# hashed relative to it, so that a second clone of the project, as a CI run makes, finds
# what the first one compiled. The sloppiness lets it cache the test programs' precompiled
# headers and the files compiled with them (tests/CMakeLists.txt).
if(NOT DEFINED CMAKE_CXX_COMPILER_LAUNCHER AND NOT DEFINED ENV{CMAKE_CXX_COMPILER_LAUNCHER})
    find_program(KLT_CCACHE ccache)
    if(KLT_CCACHE)
        set(CMAKE_CXX_COMPILER_LAUNCHER
            ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
            CCACHE_SLOPPINESS=pch_defines,time_macros ${KLT_CCACHE})
    endif()
endif()
