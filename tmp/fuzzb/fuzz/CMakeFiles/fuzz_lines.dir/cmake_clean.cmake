file(REMOVE_RECURSE
  "CMakeFiles/fuzz_lines.dir/fuzz_lines.cpp.o"
  "CMakeFiles/fuzz_lines.dir/fuzz_lines.cpp.o.d"
  "fuzz_lines"
  "fuzz_lines.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/fuzz_lines.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
