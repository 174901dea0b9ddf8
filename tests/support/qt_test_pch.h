// The GUI test programs' common headers: the test framework's and Qt Widgets', compiled once.
#pragma once
#include "tests/support/test_pch.h"

#include <QtWidgets/QtWidgets>
