file(REMOVE_RECURSE
  "libdovrel_fuzzcore.a"
)
