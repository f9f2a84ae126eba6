# Empty dependencies file for dovrel.
# This may be replaced when dependencies are built.
