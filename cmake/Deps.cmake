# System libraries, found through pkg-config as imported targets `pc::<name>`.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(spdlog REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

macro(purrlocke_pkg name)
  pkg_check_modules(pc_${name} REQUIRED IMPORTED_TARGET ${ARGN})
  add_library(pc::${name} ALIAS PkgConfig::pc_${name})
endmacro()

purrlocke_pkg(gtk gtk+-3.0)
purrlocke_pkg(webkit webkit2gtk-4.1)
purrlocke_pkg(glib glib-2.0 gio-2.0 gio-unix-2.0)
purrlocke_pkg(png libpng)
purrlocke_pkg(webp libwebp libwebpdemux)
purrlocke_pkg(zip libzip)
purrlocke_pkg(utf8proc libutf8proc)
purrlocke_pkg(icu icu-uc icu-i18n)
purrlocke_pkg(sodium libsodium)
purrlocke_pkg(brotli libbrotlidec libbrotlienc)
purrlocke_pkg(curl libcurl)
purrlocke_pkg(x11 x11 xscrnsaver x11-xcb xcb)
purrlocke_pkg(notify libnotify)
purrlocke_pkg(canberra libcanberra)
purrlocke_pkg(pulse libpulse)
purrlocke_pkg(pulse_simple libpulse-simple)
purrlocke_pkg(keybinder keybinder-3.0)
# Only the indicator's header (its class layout): the library itself is
# loaded at run time, so a desktop without it only lacks the tray icon.
pkg_check_modules(pc_appindicator REQUIRED ayatana-appindicator3-0.1)

# giflib has no pkg-config file on Debian 12.
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
find_library(GIF_LIBRARY gif REQUIRED)
add_library(pc::gif INTERFACE IMPORTED)
target_include_directories(pc::gif INTERFACE ${GIF_INCLUDE_DIR})
target_link_libraries(pc::gif INTERFACE ${GIF_LIBRARY})

# libsensors has no pkg-config file either.
find_library(SENSORS_LIBRARY sensors)
