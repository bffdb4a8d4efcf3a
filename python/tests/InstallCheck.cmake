# Installs the build into a fresh prefix and imports the package from there alone, so that the
# installed layout (package folder, RPATH to the library) is what a user gets.
# Arguments: BUILD_DIR, PREFIX, PACKAGE_DIR (relative to PREFIX), PYTHON.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
set(script "import geometryutils as gu, os\nassert gu.__file__.startswith(os.environ['PREFIX']), gu.__file__\nr = gu.fit([(0, 0), (1, 0.01), (2, 0), (3, 0.01)], 0.05)\nprint(gu.__version__, r)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${PREFIX}/${PACKAGE_DIR} PREFIX=${PREFIX}
                        ${PYTHON} -c "${script}"
                WORKING_DIRECTORY ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "importing the installed package failed:\n${out}${err}")
endif()
message(STATUS "installed package works: ${out}")
