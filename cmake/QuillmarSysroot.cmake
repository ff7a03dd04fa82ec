# The default build lays out a small Mac under QUILLMAR_SYSTEM_ROOT: the product's absolute
# macOS paths resolve there, so tests and the demo never touch the real /.
set(QUILLMAR_SYSROOT_PRODUCT_NAME "Mac OS X" CACHE STRING "ProductName of the system root")
set(QUILLMAR_SYSROOT_PRODUCT_VERSION "10.9.5" CACHE STRING "ProductVersion of the system root")

configure_file("${PROJECT_SOURCE_DIR}/cmake/quillmar_config.h.in"
               "${QUILLMAR_GENERATED_DIR}/config/quillmar_config.h" @ONLY)
# The build-time configuration, for the targets that read it (the macOS paths among them).
add_library(quillmar_config INTERFACE)
target_include_directories(quillmar_config INTERFACE "${QUILLMAR_GENERATED_DIR}/config")

# Fills (or refills) the system root. Later build steps add the bundle and the stand-in programs
# to it through quillmar_sysroot's dependencies.
add_custom_target(quillmar_sysroot ALL
    COMMAND ${CMAKE_COMMAND}
            -DROOT=${QUILLMAR_SYSTEM_ROOT}
            "-DPRODUCT_NAME=${QUILLMAR_SYSROOT_PRODUCT_NAME}"
            -DPRODUCT_VERSION=${QUILLMAR_SYSROOT_PRODUCT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/make_sysroot.cmake
    COMMENT "Laying out the system root in ${QUILLMAR_SYSTEM_ROOT}"
    VERBATIM)
