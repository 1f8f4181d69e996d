# Build rules shared by every directory.
#
# Code that runs inside the module is compiled twice from one source list: into libtalvex.so,
# with hidden visibility and the metering, and into the plain static library vek_plain, which
# host tools and unit tests link. Directories add their module sources with
# talvex_add_module_sources(); talvex_define_libraries() then makes both libraries.

if(CMAKE_INTERPROCEDURAL_OPTIMIZATION OR "${CMAKE_CXX_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}" MATCHES "-flto")
  # The metering is applied per translation unit, in its optimisation pipeline; link-time
  # optimisation would inline across units after it (or instrument twice).
  message(FATAL_ERROR "talvex is built without link-time optimisation; remove -flto / IPO")
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wno-gnu-zero-variadic-macro-arguments)
if(TALVEX_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
# The bytes of what is built do not depend on where the tree or the build directory lies.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)

if(TALVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

set_property(GLOBAL PROPERTY TALVEX_MODULE_SOURCES "")

function(talvex_add_module_sources)
  foreach(source IN LISTS ARGN)
    get_filename_component(absolute ${source} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY TALVEX_MODULE_SOURCES ${absolute})
  endforeach()
endfunction()

function(talvex_add_include_dirs target)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
endfunction()

# The metering pass plugin runs inside the build machine's clang, so it is built as a project of
# its own with the build machine's compiler, also when the module is cross-built.
function(talvex_add_metering_pass)
  if(TARGET talvex_metering_pass)
    return()
  endif()
  include(ExternalProject)
  set(binary_dir ${CMAKE_BINARY_DIR}/metering-pass)
  set(TALVEX_METERING_PLUGIN ${binary_dir}/libTalvexMeteringPass.so CACHE INTERNAL "the pass plugin")
  ExternalProject_Add(talvex_metering_pass
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/metering/pass
    BINARY_DIR ${binary_dir}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_BUILD_TYPE=Release
               -DTALVEX_METERING_WERROR=${TALVEX_WARNINGS_AS_ERRORS}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${binary_dir}/libTalvexMeteringPass.so)
endfunction()

# What every metered compilation adds: the pass plugin, and the flags that make the front end's
# output the same for every target, so that the code reaching the metering is. `char` is unsigned
# everywhere, as on the target platform (64-bit ARM); x86_64 would make it signed.
function(talvex_meter_target target)
  talvex_add_metering_pass()
  add_dependencies(${target} talvex_metering_pass)
  target_compile_options(${target} PRIVATE -fpass-plugin=${TALVEX_METERING_PLUGIN} -funsigned-char)
endfunction()

# Compiles the module's own sources with the metering pass. The pass writes a manifest of every
# function, block, cost and constant it instrumented; after linking, the build checks that every
# function defined in the module outside the metering runtime is in it, and writes the digest of
# the manifests to build/<preset>/metering-manifest.sha256.
function(talvex_meter_module target sources)
  talvex_meter_target(${target})
  set_source_files_properties(${sources} PROPERTIES OBJECT_DEPENDS ${TALVEX_METERING_PLUGIN})
  set(manifest_dir ${CMAKE_BINARY_DIR}/metering-manifest)
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
    "${CMAKE_COMMAND};-E;env;TALVEX_METERING_MANIFEST_DIR=${manifest_dir}")
  find_program(TALVEX_LLVM_NM NAMES llvm-nm-19 llvm-nm REQUIRED)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:${target}> -DNM=${TALVEX_LLVM_NM}
            -DMANIFEST_DIR=${manifest_dir} -P ${CMAKE_SOURCE_DIR}/cmake/CheckMeteringCoverage.cmake
    COMMAND ${CMAKE_COMMAND} -DMANIFEST_DIR=${manifest_dir}
            -DOUTPUT=${CMAKE_BINARY_DIR}/metering-manifest.sha256
            -P ${CMAKE_SOURCE_DIR}/cmake/MeteringManifestDigest.cmake
    BYPRODUCTS ${CMAKE_BINARY_DIR}/metering-manifest.sha256
    VERBATIM)
endfunction()

function(talvex_define_libraries)
  get_property(sources GLOBAL PROPERTY TALVEX_MODULE_SOURCES)

  # The plain build: the module's code on the ordinary heap, for host tools and unit tests.
  add_library(vek_plain STATIC ${sources} $<TARGET_OBJECTS:vek_accounting>)
  talvex_add_include_dirs(vek_plain)

  if(TALVEX_BUILD_MODULE)
    add_library(talvex SHARED ${CMAKE_SOURCE_DIR}/src/entry_point.cpp ${sources}
                $<TARGET_OBJECTS:vek_accounting> $<TARGET_OBJECTS:vek_metering_runtime>)
    talvex_add_include_dirs(talvex)
    target_compile_options(talvex PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
    set(export_map ${CMAKE_SOURCE_DIR}/src/module_exports.map)
    # The version script keeps every symbol but the seven exports local, so the module's internal
    # references bind within it. -Bsymbolic-functions binds its calls of its two exported
    # functions within it too. The five exported variables stay preemptible, and the module
    # refers to them through its global offset table: the process has one object of each, the
    # one the dynamic linker resolves. That is the module's own definition when a host loads the
    # module with dlopen, and the executable's copy when a host linked against the module refers
    # to a variable directly (a copy relocation, made by g++'s default PIE and -no-pie builds):
    # the budget the host stores is then the one the module debits.
    target_link_options(talvex PRIVATE -Wl,--version-script=${export_map}
                        -Wl,-Bsymbolic-functions)
    set_target_properties(talvex PROPERTIES LINK_DEPENDS ${export_map})
    talvex_meter_module(talvex "${CMAKE_SOURCE_DIR}/src/entry_point.cpp;${sources}")
  endif()
endfunction()
