
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/src/body/allparts.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/body/allparts.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/body/allparts.cpp.o.d"
  "/work/main/src/body/bodyloop.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/body/bodyloop.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/body/bodyloop.cpp.o.d"
  "/work/main/src/body/docomments.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/body/docomments.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/body/docomments.cpp.o.d"
  "/work/main/src/body/freeindex.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/body/freeindex.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/body/freeindex.cpp.o.d"
  "/work/main/src/body/writesel.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/body/writesel.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/body/writesel.cpp.o.d"
  "/work/main/src/driver/endjob.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/endjob.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/endjob.cpp.o.d"
  "/work/main/src/driver/header.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/header.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/header.cpp.o.d"
  "/work/main/src/driver/memoryworld.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/memoryworld.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/memoryworld.cpp.o.d"
  "/work/main/src/driver/realworld.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/realworld.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/realworld.cpp.o.d"
  "/work/main/src/driver/runjob.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/runjob.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/runjob.cpp.o.d"
  "/work/main/src/driver/scorefile.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/scorefile.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/scorefile.cpp.o.d"
  "/work/main/src/driver/scratch.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/scratch.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/scratch.cpp.o.d"
  "/work/main/src/driver/startup.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/startup.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/startup.cpp.o.d"
  "/work/main/src/driver/stops.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/stops.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/driver/stops.cpp.o.d"
  "/work/main/src/finish/finishpart.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/finish/finishpart.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/finish/finishpart.cpp.o.d"
  "/work/main/src/finish/finishparts.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/finish/finishparts.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/finish/finishparts.cpp.o.d"
  "/work/main/src/finish/restmerge.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/finish/restmerge.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/finish/restmerge.cpp.o.d"
  "/work/main/src/finish/resttokens.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/finish/resttokens.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/finish/resttokens.cpp.o.d"
  "/work/main/src/reading/nextsym.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/reading/nextsym.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/reading/nextsym.cpp.o.d"
  "/work/main/src/reading/partheader.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/reading/partheader.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/reading/partheader.cpp.o.d"
  "/work/main/src/reading/readin.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/reading/readin.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/reading/readin.cpp.o.d"
  "/work/main/src/reading/text.cpp" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/reading/text.cpp.o" "gcc" "fuzz/CMakeFiles/dovrel_fuzzcore.dir/__/src/reading/text.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
