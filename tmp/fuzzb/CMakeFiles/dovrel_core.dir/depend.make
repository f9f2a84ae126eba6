# Empty dependencies file for dovrel_core.
# This may be replaced when dependencies are built.
