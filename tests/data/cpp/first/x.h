/* Gives its line, then includes the next x.h found. */
first
#include_next <x.h>
