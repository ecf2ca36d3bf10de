# The Windows installer: the window and the tool with the Qt they were built against
# (scripts/build-qt-windows.sh), made by CPack's NSIS generator:
#   cpack -G NSIS    ->    klt-analog-config-<version>-win64.exe
# It installs under Program Files, adds a Start-menu entry and an uninstaller, and installs
# silently with /S. scripts/check-windows-window.sh builds it and tries it under Wine.

# The Qt folder: Qt6_DIR is <prefix>/lib/cmake/Qt6.
get_filename_component(klt_qt_prefix "${Qt6_DIR}/../../.." ABSOLUTE)

install(TARGETS klt-analog-config klt-analog-cli RUNTIME DESTINATION . COMPONENT program)

# Qt's DLLs beside the programs, and the runtime of the compiler they were all built with.
set(klt_qt_modules Core Gui Widgets PrintSupport Sql Svg)
list(TRANSFORM klt_qt_modules REPLACE "^(.+)$" "${klt_qt_prefix}/bin/Qt6\\1.dll")
find_file(KLT_LIBSTDCXX_DLL libstdc++-6.dll PATHS /usr/lib/gcc/x86_64-w64-mingw32/12-posix NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_file(KLT_LIBGCC_DLL libgcc_s_seh-1.dll PATHS /usr/lib/gcc/x86_64-w64-mingw32/12-posix NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_file(KLT_WINPTHREAD_DLL libwinpthread-1.dll PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
install(FILES ${klt_qt_modules} ${KLT_LIBSTDCXX_DLL} ${KLT_LIBGCC_DLL} ${KLT_WINPTHREAD_DLL}
        DESTINATION . COMPONENT program)

# The plugins the window loads: the Windows platform and style, SQLite for the history, the
# picture formats and the SVG icon engine, and printing.
foreach(plugin platforms/qwindows sqldrivers/qsqlite styles/qwindowsvistastyle imageformats/qsvg
               imageformats/qico imageformats/qjpeg imageformats/qgif iconengines/qsvgicon)
    get_filename_component(folder ${plugin} DIRECTORY)
    install(FILES "${klt_qt_prefix}/plugins/${plugin}.dll" DESTINATION plugins/${folder} COMPONENT program)
endforeach()
file(GLOB klt_printsupport_plugins "${klt_qt_prefix}/plugins/printsupport/*.dll")
install(FILES ${klt_printsupport_plugins} DESTINATION plugins/printsupport COMPONENT program)

# Qt's own German texts (its dialogs, the print preview), from Debian's qt6-translations-l10n:
# .qm files are the same on every system.
find_file(KLT_QTBASE_DE_QM qtbase_de.qm PATHS /usr/share/qt6/translations NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
install(FILES ${KLT_QTBASE_DE_QM} DESTINATION translations COMPONENT program)

# Where Qt finds its plugins and translations: beside the program, wherever it is installed.
file(WRITE ${CMAKE_BINARY_DIR}/qt.conf "[Paths]\nPrefix = .\nPlugins = plugins\nTranslations = translations\n")
install(FILES ${CMAKE_BINARY_DIR}/qt.conf DESTINATION . COMPONENT program)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION . COMPONENT program)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME klt-analog-config)
set(CPACK_PACKAGE_VENDOR "VQM")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configurator for KLT analog magnetostrictive position sensors")
set(CPACK_PACKAGE_FILE_NAME "klt-analog-config-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "KLT Analog Configurator")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "KLT Analog Configurator")
set(CPACK_NSIS_PACKAGE_NAME "KLT Analog Configurator")
set(CPACK_NSIS_DISPLAY_NAME "KLT Analog Configurator ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# The Start-menu entry starts the window; the programs sit at the top of the installed folder.
set(CPACK_PACKAGE_EXECUTABLES "klt-analog-config;KLT Analog Configurator")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY ".")
set(CPACK_NSIS_INSTALLED_ICON_NAME "klt-analog-config.exe")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/cmake/copyright)
set(CPACK_MONOLITHIC_INSTALL ON)
# A 64-bit installer for a 64-bit program: the 32-bit one NSIS makes by default would also need a
# 32-bit Windows layer, which a 64-bit Wine (Debian's wine64) does not have.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
include(CPack)
