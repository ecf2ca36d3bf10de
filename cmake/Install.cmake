# What `cmake --install` puts where, and the Debian package `cpack -G DEB` makes of it.
# The sensor emulator stays out: it is a tool for the tests, and the port dialog's Demo
# entry already lets a user try the program without hardware.
include(GNUInstallDirs)

# The date of the release named by the project version, for the AppStream release entry and
# the package's changelog; set it together with the version in the top-level project().
set(KLT_RELEASE_DATE 2026-12-13)
set(KLT_RELEASE_STAMP "Sun, 13 Dec 2026 12:00:00 +0000")
set(KLT_APP_ID de.vqm.klt_analog_config)
set(KLT_PACKAGE_MAINTAINER "VQM <packages@vqm.invalid>" CACHE STRING
    "Name and address in the Maintainer field of the Debian package")

install(TARGETS klt-analog-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(klt_install_dir ${CMAKE_BINARY_DIR}/install-files)
set(klt_docdir ${CMAKE_INSTALL_DATADIR}/doc/klt-analog-config)

# Man pages and the changelog go in compressed, without a time stamp in the gzip header, so
# that the same sources give the same package.
find_program(KLT_GZIP gzip REQUIRED)
function(klt_gzip_file source output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${KLT_GZIP} -9 -n -c ${source} > ${output}
        DEPENDS ${source} VERBATIM)
endfunction()

set(klt_man_pages klt-analog-cli)
if(NOT KLT_CORE_ONLY)
    list(APPEND klt_man_pages klt-analog-config)
endif()
set(klt_generated_files)
foreach(page IN LISTS klt_man_pages)
    set(VERSION ${PROJECT_VERSION})
    configure_file(${CMAKE_SOURCE_DIR}/docs/${page}.1 ${klt_install_dir}/${page}.1 @ONLY)
    klt_gzip_file(${klt_install_dir}/${page}.1 ${klt_install_dir}/${page}.1.gz)
    list(APPEND klt_generated_files ${klt_install_dir}/${page}.1.gz)
    install(FILES ${klt_install_dir}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/cmake/changelog.in ${klt_install_dir}/changelog @ONLY)
klt_gzip_file(${klt_install_dir}/changelog ${klt_install_dir}/changelog.gz)
list(APPEND klt_generated_files ${klt_install_dir}/changelog.gz)
install(FILES ${klt_install_dir}/changelog.gz ${CMAKE_SOURCE_DIR}/cmake/copyright DESTINATION ${klt_docdir})

if(NOT KLT_CORE_ONLY)
    install(TARGETS klt-analog-config RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

    set(desktop_dir ${CMAKE_SOURCE_DIR}/resources/desktop)
    install(FILES ${desktop_dir}/${KLT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    configure_file(${desktop_dir}/${KLT_APP_ID}.metainfo.xml.in ${klt_install_dir}/${KLT_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${klt_install_dir}/${KLT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

    # The icon is the program's own window icon: the SVG as it is for the scalable size, and
    # PNGs rendered from it for desktops that want bitmaps.
    find_program(KLT_RSVG_CONVERT rsvg-convert REQUIRED)
    set(icon_svg ${CMAKE_SOURCE_DIR}/resources/artwork/icon.svg)
    set(icon_root ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
    foreach(size 16 22 24 32 48 64 128 256)
        set(png ${klt_install_dir}/icons/${size}/${KLT_APP_ID}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${klt_install_dir}/icons/${size}
            COMMAND ${KLT_RSVG_CONVERT} --width=${size} --height=${size} --keep-aspect-ratio
                    --output=${png} ${icon_svg}
            DEPENDS ${icon_svg} VERBATIM)
        list(APPEND klt_generated_files ${png})
        install(FILES ${png} DESTINATION ${icon_root}/${size}x${size}/apps)
    endforeach()
    install(FILES ${icon_svg} DESTINATION ${icon_root}/scalable/apps RENAME ${KLT_APP_ID}.svg)
endif()
add_custom_target(klt-install-files ALL DEPENDS ${klt_generated_files})

set(CPACK_PACKAGE_NAME klt-analog-config)
set(CPACK_PACKAGE_VENDOR VQM)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KLT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configurator for KLT analog position sensors")
set(CPACK_PACKAGE_DESCRIPTION
"Shows and changes the settings of a KLT magnetostrictive linear position
sensor with two analog outputs, reached over a serial port through the VQM
programmer box: output ranges, functions, magnet detection, parameter files,
a live plot of the magnet's position and a printable parameter report. A
demonstration mode needs no hardware.

klt-analog-cli does the same work without a window, for programming many
sensors in a row and for scripts.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds these at run time, so the linker's list does not name them: the German texts of
# Qt's own dialogs and the report's narrow face.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-dejavu-extra")
# The history is kept through Qt's SQLite plugin, which Qt's SQL library only recommends (any
# other driver would satisfy that), so without it the records would be lost quietly. A shared
# history on a PostgreSQL server needs Qt's PostgreSQL plugin.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The installed tree as a user gets it: tests/check_install.sh installs into a throwaway root.
if(BUILD_TESTING AND NOT KLT_CORE_ONLY)
    add_test(NAME install COMMAND ${CMAKE_SOURCE_DIR}/tests/check_install.sh ${CMAKE_BINARY_DIR})
    set_tests_properties(install PROPERTIES TIMEOUT 300)
endif()
