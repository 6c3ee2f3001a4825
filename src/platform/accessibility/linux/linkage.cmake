# Libraries of the Linux accessibility backend: AT-SPI (with GLib) for the focus, xcb for the
# active window, Xlib with XInput and XTEST for the trust check, Qt D-Bus for the a11y switch, Qt
# Gui for whether one of our own windows has the focus.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PARLENDO_A11Y_LINUX REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0 xcb x11 xi xtst)
target_link_libraries(parlendo_platform_accessibility PRIVATE PkgConfig::PARLENDO_A11Y_LINUX Qt6::DBus Qt6::Gui)
