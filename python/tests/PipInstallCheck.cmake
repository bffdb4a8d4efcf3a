# `pip install .` as a user does it, into a fresh virtual environment of the interpreter that
# sees Debian's numpy, from a copy of the sources (pip builds inside the tree it is given, and a
# test writes only inside its own folder); then the package is imported from there alone.
# Arguments: SOURCE_DIR, WORK_DIR, PYTHON.
execute_process(COMMAND ${PYTHON} -c "import venv, ensurepip" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
    message(STATUS "SKIPPED: ${PYTHON} cannot make virtual environments (install python3-venv)")
    return()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/tmp)
set(tree ${WORK_DIR}/source)
file(COPY ${SOURCE_DIR}/CMakeLists.txt ${SOURCE_DIR}/pyproject.toml ${SOURCE_DIR}/setup.py ${SOURCE_DIR}/LICENSE
          ${SOURCE_DIR}/cmake ${SOURCE_DIR}/include ${SOURCE_DIR}/src DESTINATION ${tree})
file(COPY ${SOURCE_DIR}/python DESTINATION ${tree} PATTERN tests EXCLUDE PATTERN __pycache__ EXCLUDE)

function(run what)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK_DIR}/tmp PIP_NO_CACHE_DIR=1
                            PIP_DISABLE_PIP_VERSION_CHECK=1 PYTHONDONTWRITEBYTECODE=1 --unset=PYTHONPATH ${ARGN}
                    WORKING_DIRECTORY ${WORK_DIR}/tmp
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${what} failed (${rc}):\n${out}${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

run("creating the virtual environment" ${PYTHON} -m venv --system-site-packages ${WORK_DIR}/venv)
run("pip install ." ${WORK_DIR}/venv/bin/python -m pip install --no-build-isolation --no-index ${tree})
set(script [=[
import os, sys, geometryutils as gu
venv = os.path.join(os.environ["WORK_DIR"], "venv")
for module in (gu, gu._core):
    assert module.__file__.startswith(venv), module.__file__
folder = os.path.dirname(gu.__file__)
for name in ("_core.pyi", "py.typed", "geopandas.py", "dask.py"):
    assert os.path.exists(os.path.join(folder, name)), name
r = gu.fit([(0, 0), (1, 0.01), (2, 0), (3, 0.01)], 0.05)
import geometryutils.geopandas
print(gu.__version__, r)
]=])
run("importing the installed package" ${CMAKE_COMMAND} -E env WORK_DIR=${WORK_DIR} ${WORK_DIR}/venv/bin/python -c "${script}")
message(STATUS "pip-installed package works: ${out}")
