# Compiler settings shared by every target of ours.

# Generated headers, one folder per kind, each given only to the targets that use it:
#   config/    quillmar_config.h (target quillmar_config)
#   identity/  quillmar_plugin_identity.h (target quillmar_plugin_identity)
#   rootcert/  quillmar_root_cert.h (quillmar_openssl only)
set(QUILLMAR_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${QUILLMAR_GENERATED_DIR}")

# A product library's headers are included by their path from the top of the tree
# ("common/CStringUtil.h"), but the top of the tree is on no include path: each library gets a
# folder of its own in the build tree, include/<target>/, holding only a symbolic link to its
# source folder, and that folder is the library's public include directory. A target thus finds
# the headers of itself and of what it links, and an include of any other product folder does
# not compile.
#
# A folder that holds a library of its own beneath it (objectinfo/operations/) names its other
# subfolders after SUBFOLDERS: its include folder then links each of those alone, so the nested
# library's headers are found only by the targets that link that library.
function(quillmar_public_headers target folder)
    cmake_parse_arguments(Q "" "" "SUBFOLDERS" ${ARGN})
    set(root "${CMAKE_BINARY_DIR}/include/${target}")
    set(link "${root}/${folder}")
    get_filename_component(parent "${link}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    if(Q_SUBFOLDERS)
        # A build tree configured before the folder was split links the whole folder here.
        if(IS_SYMLINK "${link}")
            file(REMOVE "${link}")
        endif()
        file(MAKE_DIRECTORY "${link}")
        foreach(subfolder ${Q_SUBFOLDERS})
            file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}/${subfolder}" "${link}/${subfolder}"
                 SYMBOLIC)
        endforeach()
    else()
        file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${link}" SYMBOLIC)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE "${root}")
    else()
        target_include_directories(${target} PUBLIC "${root}")
    endif()
    quillmar_layer_target(${target} ${folder})
endfunction()

# Registers a target of a layer-table folder for layers/links.txt. Libraries with public headers
# are registered by quillmar_public_headers; an interface library without a folder of its own
# (quillmar_services) is registered here so that what it links is checked all the same.
function(quillmar_layer_target target folder)
    set_property(GLOBAL APPEND PROPERTY QUILLMAR_LAYER_TARGETS "${target}=${folder}")
endfunction()

# Writes layers/links.txt in the build tree once every target is known: a line per product
# target, "<target> <folder> <what it links>", for the check that holds link edges to the
# layer table of docs/layers.md as it holds includes.
function(quillmar_write_layer_links)
    get_property(entries GLOBAL PROPERTY QUILLMAR_LAYER_TARGETS)
    set(lines "")
    foreach(entry ${entries})
        string(REPLACE "=" ";" pair "${entry}")
        list(GET pair 0 target)
        list(GET pair 1 folder)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY")
            set(links "$<TARGET_PROPERTY:${target},INTERFACE_LINK_LIBRARIES>")
        else()
            set(links "$<TARGET_PROPERTY:${target},LINK_LIBRARIES>")
        endif()
        string(APPEND lines "${target} ${folder} $<JOIN:${links}, >\n")
    endforeach()
    file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/layers/links.txt" CONTENT "${lines}")
endfunction()

if(QUILLMAR_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC's flow analysis gets lost in sanitizer-instrumented library code (std::regex,
        # std::function) and reports uninitialised reads that are not there; the default build
        # keeps the warning.
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
endif()

# Our own code builds warning-free; third-party code (googletest, httplib) is not held to it.
function(quillmar_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A static library of ours:
#   quillmar_library(name [PUBLIC_HEADERS folder [PUBLIC_SUBFOLDERS sub...]] SOURCES...
#                    [LIBS ...])
# A product library names its folder from the top of the tree as PUBLIC_HEADERS, and its
# subfolders as PUBLIC_SUBFOLDERS when another library lies beneath it (quillmar_public_headers).
function(quillmar_library name)
    cmake_parse_arguments(Q "" "PUBLIC_HEADERS" "PUBLIC_SUBFOLDERS;SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${Q_SOURCES})
    quillmar_warnings(${name})
    if(Q_PUBLIC_HEADERS)
        quillmar_public_headers(${name} ${Q_PUBLIC_HEADERS} SUBFOLDERS ${Q_PUBLIC_SUBFOLDERS})
    endif()
    if(Q_LIBS)
        target_link_libraries(${name} PUBLIC ${Q_LIBS})
    endif()
endfunction()

# A GoogleTest executable registered with CTest:
#   quillmar_test(name SOURCES... [LIBS ...] [PROPERTIES ...])
# PROPERTIES are CTest properties for every test of the executable (for example
# RESOURCE_LOCK sysroot for tests that install into the build's system root).
function(quillmar_test name)
    cmake_parse_arguments(Q "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
    add_executable(${name} ${Q_SOURCES})
    quillmar_warnings(${name})
    target_link_libraries(${name} PRIVATE ${Q_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QUILLMAR_BUILD_DIR=${CMAKE_BINARY_DIR}" ${Q_PROPERTIES})
endfunction()

if(QUILLMAR_FUZZ)
    # Everything a fuzz target links is instrumented for coverage and checked by the sanitizers.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
