file(REMOVE_RECURSE
  "CMakeFiles/fuzz_job.dir/fuzz_job.cpp.o"
  "CMakeFiles/fuzz_job.dir/fuzz_job.cpp.o.d"
  "fuzz_job"
  "fuzz_job.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/fuzz_job.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
