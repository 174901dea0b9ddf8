// The panel worker's messages by number, as its string table holds them (Czech, UTF-8). The tester
// worker's error routine and the real worker's checks take their texts from here.
#pragma once

namespace worker_messages {

inline constexpr int kArcCentre = 4508;  // arc centre not equally far from start and end
inline constexpr int kUserBreak = 4513;  // Esc during a traced check run
inline constexpr int kProgress = 4514;   // progress of a traced check run
inline constexpr int kMissingReference = 4517;
inline constexpr int kOutsideWorkArea = 4518;
inline constexpr int kMissingFeed = 4519;
inline constexpr int kNoDriver = 4520;          // a run begun before a driver was bound
inline constexpr int kNoQueue = 4521;           // the command queue could not be allocated
inline constexpr int kSpindleStands = 4522;     // a feed per revolution or a thread with the spindle stopped
inline constexpr int kSettingNotNumber = 4523;  // an INI value that must be a number is none
inline constexpr int kTraceNotWritten = 4524;   // the trace file could not be created or written to the end
inline constexpr int kSettingUnused = 4525;     // a setting that is no number, while nothing uses it

// Titles of the panel document per work mode.
inline constexpr int kTitleContinuous = 1031;
inline constexpr int kTitleBlockByBlock = 1032;
inline constexpr int kTitleHand = 1033;
inline constexpr int kTitleSimulation = 1035;

// The template of message number, or null when the table has none.
const char* Text(int number);

}  // namespace worker_messages
