# Complete sanitized runs of the intro, one test per keystroke timing.
tav_test(full_runs_test full_runs_test.cpp LIBS tav_intro_harness)
