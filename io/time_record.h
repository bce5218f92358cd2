// TimeRecord: a broken-down local time, the one time type of the program,
// with its conversions to and from file times and MS-DOS date and time.
//
// Archive headers store local times (MS-DOS date and time plus optional
// sub-second parts); the file system takes UTC file times. The calendar
// arithmetic here is plain integer code, so it behaves the same on every
// platform; only the local/UTC step goes through the platform layer.
#pragma once
#include <stdint.h>
#include "platform/files.h"

struct TimeRecord {
  int32_t year;       // 0 marks an unset time
  int32_t month;      // 1..12
  int32_t day;        // 1..31
  int32_t hour;       // 0..23
  int32_t minute;     // 0..59
  int32_t second;     // 0..59
  int32_t remainder;  // below one second, in 100-ns units
  int32_t weekday;    // 0 = Sunday .. 6
  int32_t yearDay;    // 0-based day of the year
};

inline void ClearTime(TimeRecord* t) { t->year = 0; }
inline bool IsTimeSet(const TimeRecord* t) { return t->year != 0; }
// Equal when the first seven fields are equal.
bool TimesEqual(const TimeRecord* a, const TimeRecord* b);

bool IsLeapYear(int32_t year);

// Local file time (100-ns units since 1601-01-01, local clock) <-> record.
// A record whose fields do not form a date gives 0.
void FromLocalFileTime(TimeRecord* t, PlatformFileTime local);
PlatformFileTime ToLocalFileTime(const TimeRecord* t);

// UTC file time <-> record (the record holds local time).
void FromFileTime(TimeRecord* t, PlatformFileTime utc);
PlatformFileTime ToFileTime(const TimeRecord* t);
// 0 for an unset record, else ToFileTime: newer records have larger values.
PlatformFileTime RawTime(const TimeRecord* t);

// MS-DOS date and time: bits 25-31 year - 1980, 21-24 month, 16-20 day,
// 11-15 hour, 5-10 minute, 0-4 second / 2.
void UnpackDosTime(TimeRecord* t, uint32_t dos);
uint32_t PackDosTime(const TimeRecord* t);
