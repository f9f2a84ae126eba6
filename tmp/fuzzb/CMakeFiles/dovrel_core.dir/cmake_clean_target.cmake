file(REMOVE_RECURSE
  "libdovrel_core.a"
)
