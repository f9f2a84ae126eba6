# Empty dependencies file for dovrel_fuzzcore.
# This may be replaced when dependencies are built.
