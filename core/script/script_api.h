// Visibility of the script core's own interface: the core is one shared library per process (its
// last error and error hooks must be one), and every class and function that others call is marked
// with SCRIPT_API.
#pragma once

#define SCRIPT_API __attribute__((visibility("default")))
// A member of an exported class that only the core itself calls: bound inside the library, so
// calls between the core's own files need no trip through the procedure linkage table.
#define SCRIPT_LOCAL __attribute__((visibility("hidden")))
