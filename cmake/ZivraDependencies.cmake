# The outside libraries, found once for every deliverable.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Boost REQUIRED COMPONENTS thread system date_time regex filesystem)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

pkg_check_modules(LOG4CPP REQUIRED IMPORTED_TARGET log4cpp)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(THRIFT REQUIRED IMPORTED_TARGET thrift)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
# Drawing of the UI library: cairo and pango, X11 with XTest, JPEG through libjpeg-turbo.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xtst)
# The pointer shape as the server shows it (window tests only).
pkg_check_modules(XFIXES REQUIRED IMPORTED_TARGET xfixes)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(GSSAPI REQUIRED IMPORTED_TARGET krb5-gssapi)
find_program(THRIFT_COMPILER thrift REQUIRED)
# RapidJSON and websocketpp are header-only; their headers sit in the default include path.
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/reader.h REQUIRED)
find_path(WEBSOCKETPP_INCLUDE_DIR websocketpp/client.hpp REQUIRED)
