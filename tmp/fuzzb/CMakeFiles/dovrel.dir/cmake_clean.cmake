file(REMOVE_RECURSE
  "CMakeFiles/dovrel.dir/src/driver/main.cpp.o"
  "CMakeFiles/dovrel.dir/src/driver/main.cpp.o.d"
  "dovrel"
  "dovrel.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/dovrel.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
