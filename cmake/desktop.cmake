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
