# The desktop program's own face: the application icon compiled into the
# window (so it has one however it was started), and what `cmake --install`
# gives a desktop: the entry, the icons in the hicolor theme.
set(CORVANTA_APP_ICON_SVG ${CMAKE_SOURCE_DIR}/ui/src/assets/app-icon.svg)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CORVANTA_APP_ICON_SVG})
file(READ ${CORVANTA_APP_ICON_SVG} app_icon_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," app_icon_bytes "${app_icon_hex}")
set(CORVANTA_APP_ICON_CPP ${CMAKE_BINARY_DIR}/generated/app_icon.cpp)
file(CONFIGURE OUTPUT ${CORVANTA_APP_ICON_CPP} CONTENT
  "#include <cstddef>\nnamespace corvanta::shell {\nextern const unsigned char kAppIconSvg[];\nextern const std::size_t kAppIconSvgSize;\nconst unsigned char kAppIconSvg[] = {${app_icon_bytes}};\nconst std::size_t kAppIconSvgSize = sizeof kAppIconSvg;\n}\n")

# What `cmake --install` lays out, as a packager expects it: the program and
# the tools in bin/, the reader children in libexec/corvanta/ (the program
# looks there as well as beside itself: services/common/child_process.cpp),
# the desktop entry, its AppStream metainfo, and the icon in the hicolor
# theme, scalable and at the sizes desktops draw (rendered here with rsvg-convert, librsvg2-bin).
include(GNUInstallDirs)
set(CORVANTA_DESKTOP_ID com.velmoragroup.corvanta)
set(CORVANTA_READERS_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/corvanta)
# Where the readers lie from the installed program's folder.
file(RELATIVE_PATH CORVANTA_READERS_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_LIBEXECDIR}/corvanta)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/services/common/child_process.cpp PROPERTIES
  COMPILE_DEFINITIONS "CORVANTA_READERS_FROM_BIN=\"${CORVANTA_READERS_FROM_BIN}\"" SKIP_UNITY_BUILD_INCLUSION ON)
set(CORVANTA_ICON_SIZES 16 24 32 48 64 128 256)
find_program(RSVG_CONVERT rsvg-convert)
set(CORVANTA_ICON_PNGS)
if(RSVG_CONVERT)
  foreach(size ${CORVANTA_ICON_SIZES})
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${CORVANTA_DESKTOP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CORVANTA_APP_ICON_SVG}
      DEPENDS ${CORVANTA_APP_ICON_SVG}
      COMMENT "Rendering the ${size} px icon"
      VERBATIM)
    list(APPEND CORVANTA_ICON_PNGS ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(corvanta_icons ALL DEPENDS ${CORVANTA_ICON_PNGS})
else()
  message(WARNING "rsvg-convert (librsvg2-bin) not found: only the scalable icon is installed")
endif()
install(FILES ${CORVANTA_APP_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${CORVANTA_DESKTOP_ID}.svg)
install(FILES ${CMAKE_SOURCE_DIR}/data/${CORVANTA_DESKTOP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# What software centres show of it (appstreamcli validate passes on it).
install(FILES ${CMAKE_SOURCE_DIR}/data/${CORVANTA_DESKTOP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
