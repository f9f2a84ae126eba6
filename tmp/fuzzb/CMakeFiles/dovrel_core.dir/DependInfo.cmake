
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/src/body/allparts.cpp" "CMakeFiles/dovrel_core.dir/src/body/allparts.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/body/allparts.cpp.o.d"
  "/work/main/src/body/bodyloop.cpp" "CMakeFiles/dovrel_core.dir/src/body/bodyloop.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/body/bodyloop.cpp.o.d"
  "/work/main/src/body/docomments.cpp" "CMakeFiles/dovrel_core.dir/src/body/docomments.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/body/docomments.cpp.o.d"
  "/work/main/src/body/freeindex.cpp" "CMakeFiles/dovrel_core.dir/src/body/freeindex.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/body/freeindex.cpp.o.d"
  "/work/main/src/body/writesel.cpp" "CMakeFiles/dovrel_core.dir/src/body/writesel.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/body/writesel.cpp.o.d"
  "/work/main/src/driver/endjob.cpp" "CMakeFiles/dovrel_core.dir/src/driver/endjob.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/driver/endjob.cpp.o.d"
  "/work/main/src/driver/header.cpp" "CMakeFiles/dovrel_core.dir/src/driver/header.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/driver/header.cpp.o.d"
  "/work/main/src/driver/memoryworld.cpp" "CMakeFiles/dovrel_core.dir/src/driver/memoryworld.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/driver/memoryworld.cpp.o.d"
  "/work/main/src/driver/realworld.cpp" "CMakeFiles/dovrel_core.dir/src/driver/realworld.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/driver/realworld.cpp.o.d"
  "/work/main/src/driver/runjob.cpp" "CMakeFiles/dovrel_core.dir/src/driver/runjob.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/driver/runjob.cpp.o.d"
  "/work/main/src/driver/scorefile.cpp" "CMakeFiles/dovrel_core.dir/src/driver/scorefile.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/driver/scorefile.cpp.o.d"
  "/work/main/src/driver/scratch.cpp" "CMakeFiles/dovrel_core.dir/src/driver/scratch.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/driver/scratch.cpp.o.d"
  "/work/main/src/driver/startup.cpp" "CMakeFiles/dovrel_core.dir/src/driver/startup.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/driver/startup.cpp.o.d"
  "/work/main/src/driver/stops.cpp" "CMakeFiles/dovrel_core.dir/src/driver/stops.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/driver/stops.cpp.o.d"
  "/work/main/src/finish/finishpart.cpp" "CMakeFiles/dovrel_core.dir/src/finish/finishpart.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/finish/finishpart.cpp.o.d"
  "/work/main/src/finish/finishparts.cpp" "CMakeFiles/dovrel_core.dir/src/finish/finishparts.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/finish/finishparts.cpp.o.d"
  "/work/main/src/finish/restmerge.cpp" "CMakeFiles/dovrel_core.dir/src/finish/restmerge.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/finish/restmerge.cpp.o.d"
  "/work/main/src/finish/resttokens.cpp" "CMakeFiles/dovrel_core.dir/src/finish/resttokens.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/finish/resttokens.cpp.o.d"
  "/work/main/src/reading/nextsym.cpp" "CMakeFiles/dovrel_core.dir/src/reading/nextsym.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/reading/nextsym.cpp.o.d"
  "/work/main/src/reading/partheader.cpp" "CMakeFiles/dovrel_core.dir/src/reading/partheader.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/reading/partheader.cpp.o.d"
  "/work/main/src/reading/readin.cpp" "CMakeFiles/dovrel_core.dir/src/reading/readin.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/reading/readin.cpp.o.d"
  "/work/main/src/reading/text.cpp" "CMakeFiles/dovrel_core.dir/src/reading/text.cpp.o" "gcc" "CMakeFiles/dovrel_core.dir/src/reading/text.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
