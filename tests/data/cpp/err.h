/* Gives one line, then raises an error from inside an include. */
ok
#error in header
