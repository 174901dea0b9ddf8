// The shared notebook of the tool chain's test plug-ins: every fake writes what it was called with
// into one record list, and reads its scripted behaviour from settings the test writes. A shared
// library of its own, so that the test and every fake (loaded privately) see the same one.
#pragma once

#include <string>
#include <vector>

#define FAKE_API __attribute__((visibility("default")))

FAKE_API void FakeRecord(const std::string& line);
// The records so far, oldest first; FakeClear empties them and every setting.
FAKE_API std::vector<std::string> FakeRecords();
FAKE_API void FakeClear();
FAKE_API void FakeSet(const std::string& key, const std::string& value);
// The setting, or "" when it was never set.
FAKE_API std::string FakeGet(const std::string& key);
