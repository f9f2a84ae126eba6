# Empty dependencies file for fuzz_job.
# This may be replaced when dependencies are built.
