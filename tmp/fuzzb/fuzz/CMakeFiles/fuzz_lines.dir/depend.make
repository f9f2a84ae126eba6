# Empty dependencies file for fuzz_lines.
# This may be replaced when dependencies are built.
