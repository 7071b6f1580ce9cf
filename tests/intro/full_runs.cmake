# Complete sanitized runs of the intro, one test per keystroke timing.
tav_test(full_runs_test full_runs_test.cpp intro_run.cpp LIBS tav_intro)
