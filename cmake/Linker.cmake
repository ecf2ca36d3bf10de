# Links with lld where it is installed (scripts/install-deps.sh installs it): each tree links
# about forty programs, and GNU ld took three times as long for them. The Windows
# cross-build keeps the linker of its own toolchain.
if(NOT DEFINED KLT_USE_LLD)
    set(KLT_USE_LLD_DEFAULT OFF)
    if(NOT CMAKE_CROSSCOMPILING AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        include(CheckLinkerFlag)
        check_linker_flag(CXX -fuse-ld=lld KLT_HAVE_LLD)
        if(KLT_HAVE_LLD)
            set(KLT_USE_LLD_DEFAULT ON)
        endif()
    endif()
    option(KLT_USE_LLD "Link with lld instead of the compiler's default linker" ${KLT_USE_LLD_DEFAULT})
endif()
if(KLT_USE_LLD)
    add_link_options(-fuse-ld=lld)
endif()
