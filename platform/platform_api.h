// Visibility of the platform library's own interface: every class and function that other
// deliverables call is marked with PLATFORM_API.
#pragma once

#define PLATFORM_API __attribute__((visibility("default")))
