# Installs the build tree into a temporary prefix, then configures and builds
# a tiny consumer against it with find_package(pdfxmp), runs it, and compiles
# it again with the flags from pdfxmp.pc. Then moves the installed tree to
# another prefix and checks that a consumer there still finds the resources.
file(REMOVE_RECURSE "${WORK_DIR}")
# The installed library must find its resources by itself.
unset(ENV{PDFXMP_RESOURCES})
set(prefix "${WORK_DIR}/prefix")
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
endfunction()
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(f include/pdfxmp/pdfxmp.h include/pdfxmp/QueltXmlLib/QueltXml.h include/pdfxmp/host/qpdf/QpdfDocument.h
         share/pdfxmp/metadata.xml)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# The umbrella header is the core's: the host over qpdf is not part of it.
file(READ "${prefix}/include/pdfxmp/pdfxmp.h" umbrella)
if(umbrella MATCHES "qpdf")
  message(FATAL_ERROR "the umbrella header includes the host over qpdf")
endif()
file(GLOB_RECURSE internal "${prefix}/include/pdfxmp/*_internal.h"
     "${prefix}/include/pdfxmp/host/platform/qpal.h" "${prefix}/include/pdfxmp/host/platform/CoreFoundation.h")
if(internal)
  message(FATAL_ERROR "private headers installed: ${internal}")
endif()
set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=address,undefined")
endif()
run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/build"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run("${CMAKE_COMMAND}" --build "${WORK_DIR}/build")
# The consumer runs through the wrapper the tool tests use, if one is named
# (valgrind in `make test-valgrind`).
run($ENV{PDFXMP_TOOL_WRAPPER} "${WORK_DIR}/build/consumer")

find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig:${prefix}/lib64/pkgconfig")
file(GLOB pcdirs "${prefix}/lib/*/pkgconfig")
foreach(d IN LISTS pcdirs)
  set(ENV{PKG_CONFIG_PATH} "$ENV{PKG_CONFIG_PATH}:${d}")
endforeach()
execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs pdfxmp-qpdf pdfxmp
  OUTPUT_VARIABLE pc RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know pdfxmp")
endif()
separate_arguments(pc UNIX_COMMAND "${pc}")
separate_arguments(sanflags UNIX_COMMAND "${flags}")
run(c++ -std=c++17 ${sanflags} "${SOURCE_DIR}/main.cpp" -o "${WORK_DIR}/consumer-pc" ${pc})

set(moved "${WORK_DIR}/moved/prefix")
file(MAKE_DIRECTORY "${WORK_DIR}/moved")
file(RENAME "${prefix}" "${moved}")
run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/build-moved"
    "-DCMAKE_PREFIX_PATH=${moved}" "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run("${CMAKE_COMMAND}" --build "${WORK_DIR}/build-moved")
run($ENV{PDFXMP_TOOL_WRAPPER} "${WORK_DIR}/build-moved/consumer")
