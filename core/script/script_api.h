// Visibility of the script core's own interface: the core is one shared library per process (its
// last error and error hooks must be one), and every class and function that others call is marked
// with SCRIPT_API.
#pragma once

#define SCRIPT_API __attribute__((visibility("default")))
